; uart_echo.asm: the serial port sends back every byte
; it receives; a carriage return gets a line feed too.
;
; Mode 1 (8 data bits) with timer 1 as the baud-rate
; generator, reloaded with 0FDh: 9600 baud with an
; 11.0592 MHz crystal.
;
; Board: the terminal. Type into it.
; Assemble with:  korvax uart_echo.asm -l -o -e -m

CR          equ  13
LF          equ  10

            org  0
            ljmp start

            org  30h
start:      mov  sp,#5fh
            mov  scon,#50h      ; mode 1, receiver on
            mov  tmod,#20h      ; timer 1: 8-bit auto-reload
            mov  th1,#0fdh
            mov  tl1,#0fdh
            setb tr1
            mov  dptr,#prompt
say:        clr  a
            movc a,@a+dptr
            jz   echo
            lcall send
            inc  dptr
            sjmp say
echo:       jnb  ri,echo        ; wait for a byte
            mov  a,sbuf
            clr  ri
            lcall send
            cjne a,#CR,echo
            mov  a,#LF
            lcall send
            sjmp echo

; send: the byte in a, waiting until it is out.
send:       mov  sbuf,a
sent:       jnb  ti,sent
            clr  ti
            ret

prompt:     db   "Type and I echo.",CR,LF,0
