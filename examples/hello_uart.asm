; hello_uart.asm: sends a greeting through the serial
; port, then stops.
;
; The UART runs in mode 1: 8 data bits, one stop bit,
; and a baud rate set by timer 1. Timer 1 runs in
; mode 2 (8 bits, reloaded from TH1 at every
; overflow). With an 11.0592 MHz crystal the reload
; value 0FDh gives
; 11059200 / 12 / 32 / (256 - 253) = 9600 baud.
;
; Assemble with:  korvax hello_uart.asm -l -o -e -m

BAUD_9600   equ  0fdh           ; timer-1 reload value for
                            ; 9600 baud
CR          equ  13             ; carriage return
LF          equ  10             ; line feed

            org  0
            ljmp start          ; reset: jump over the
                            ; interrupt vectors

            org  30h
start:      mov  sp,#5fh        ; stack above the register
                            ; banks and bit area
            mov  scon,#50h      ; serial mode 1, receiver
                            ; enabled
            mov  tmod,#20h      ; timer 1 in mode 2:
                            ; auto-reload
            mov  th1,#BAUD_9600 ; the reload value
            mov  tl1,#BAUD_9600 ; and the first count
            setb tr1            ; start the baud-rate
                            ; generator
            mov  dptr,#greeting
            lcall send_text
halt:       sjmp halt           ; all sent: stay here

; send_text: sends the text at dptr in code memory,
; up to its 0 byte. Uses a and dptr.
send_text:  clr  a
            movc a,@a+dptr      ; the next character
            jz   text_sent      ; the 0 byte ends the text
            lcall send_char
            inc  dptr
            sjmp send_text
text_sent:  ret

; send_char: sends the character in a and waits until
; it has gone out.
send_char:  mov  sbuf,a         ; start the transmission
wait_sent:  jnb  ti,wait_sent   ; TI goes up once the stop
                            ; bit is out
            clr  ti
            ret

greeting:   db   "Hello from the 8051!",CR,LF,0
