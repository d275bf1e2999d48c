; keypad.asm: a 4x4 keypad read by an interrupt routine;
; the key pressed goes to the terminal and, as a
; number, to eight LEDs.
;
; The rows are on P1.0-P1.3, the columns on P1.4-P1.7;
; a pressed key joins its row to its column. While the
; program waits, all rows are held low: a press pulls a
; column low, and the four columns ANDed together on
; INT0 (P3.2) interrupt the program. The routine drives
; one row low at a time and reads which column follows.
;
; Board: keypad with rows P1.0-P1.3, columns P1.4-P1.7
; and their AND on P3.2; LEDs on P2 (lit when low);
; the terminal.
; Assemble with:  korvax keypad.asm -l -o -e -m

KEYPAD      equ  p1
LEDS        equ  p2
WAITING     equ  0f0h           ; rows low, columns released
KEY         equ  30h            ; the last key: row * 4 + column

            org  0
            ljmp start
            org  03h            ; INT0: a key went down
            ljmp key_down

            org  30h
start:      mov  sp,#5fh
            mov  scon,#50h      ; serial mode 1
            mov  tmod,#20h      ; timer 1 gives the baud rate
            mov  th1,#0fdh
            mov  tl1,#0fdh
            setb tr1
            mov  KEYPAD,#WAITING
            setb it0            ; INT0 on its falling edge
            setb ex0
            setb ea
idle:       sjmp idle

; key_down: finds the key, sends its name and shows its
; number. Works in register bank 1.
key_down:   push acc
            push psw
            push dpl
            push dph
            mov  psw,#08h
            mov  r2,#0          ; the row being tried
            mov  r3,#0feh       ; its pattern: that row low
try_row:    mov  a,r3
            orl  a,#0f0h        ; the columns released
            mov  KEYPAD,a
            mov  a,KEYPAD       ; the columns follow the row
            swap a
            anl  a,#0fh
            cjne a,#0fh,found
            mov  a,r3
            rl   a
            mov  r3,a
            inc  r2
            cjne r2,#4,try_row
            sjmp done           ; let go before it was read
found:      mov  r4,#0          ; the first low column
find:       rrc  a
            jnc  column
            inc  r4
            sjmp find
column:     mov  a,r2
            rl   a
            rl   a
            add  a,r4
            mov  KEY,a
            cpl  a              ; the LEDs light at 0
            mov  LEDS,a
            mov  a,KEY
            mov  dptr,#names
            movc a,@a+dptr
            mov  sbuf,a
sending:    jnb  ti,sending
            clr  ti
done:       mov  KEYPAD,#WAITING
            clr  ie0            ; the scan's own edges do not count
            pop  dph
            pop  dpl
            pop  psw
            pop  acc
            reti

names:      db   "123A456B789C*0#D"
