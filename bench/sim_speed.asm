; sim_speed.asm: the simulator benchmark's program. It never ends: three
; nested djnz loops around a body of arithmetic, moves between registers,
; internal and external RAM, table reads with movc, a call, bit operations
; and a jump on a bit, while timer 0 runs in mode 1 and its interrupt
; routine counts overflows and toggles P1.0. The benchmark stops it by its
; cycle limit.

TICKS       equ  30h            ; timer 0 overflows, low byte
TICKS_HIGH  equ  31h
SUM         equ  32h            ; the body's running checksum
SUM_HIGH    equ  33h
BUFFER      equ  40h            ; 16 bytes of internal RAM the body cycles through
ODD         equ  00h            ; bits 0 and 1 of 20h: the body's flags
TOGGLE      equ  01h
RELOAD      equ  0F800h         ; timer 0 counts 2048 cycles between interrupts

            org  0
            ljmp start
            org  0Bh
            ljmp tick

            org  30h
start:      mov  sp,#5Fh
            mov  tmod,#01h      ; timer 0: 16-bit timer
            mov  th0,#high(RELOAD)
            mov  tl0,#low(RELOAD)
            setb et0
            setb ea
            setb tr0
            mov  dptr,#0
            mov  r0,#BUFFER

outer:      mov  r7,#50
middle:     mov  r6,#200
inner:      mov  a,r6           ; an index into the table
            anl  a,#0Fh
            mov  r5,a
            push dph
            push dpl
            mov  dptr,#table
            movc a,@a+dptr
            pop  dpl
            pop  dph
            add  a,@r0          ; mix with the buffer's byte
            xrl  a,r7
            rl   a
            mov  @r0,a
            movx @dptr,a        ; and a copy in external RAM
            inc  dptr
            inc  r0
            cjne r0,#BUFFER+16,in_buffer
            mov  r0,#BUFFER
in_buffer:  lcall accumulate
            mov  c,acc.0        ; a bit of the result steers a flag
            mov  ODD,c
            cpl  TOGGLE
            jnb  TOGGLE,skip
            mov  b,r5
            mul  ab
            subb a,r6
skip:       djnz r6,inner
            movx a,@dptr
            orl  a,r7
            swap a
            mov  r4,a
            djnz r7,middle
            sjmp outer

; accumulate: adds a to the 16-bit checksum in SUM/SUM_HIGH.
accumulate: add  a,SUM
            mov  SUM,a
            clr  a
            addc a,SUM_HIGH
            mov  SUM_HIGH,a
            ret

; tick: reloads the timer, counts the overflow and toggles P1.0.
tick:       push psw
            push acc
            clr  tr0
            mov  th0,#high(RELOAD)
            mov  tl0,#low(RELOAD)
            setb tr0
            inc  TICKS
            mov  a,TICKS
            jnz  counted
            inc  TICKS_HIGH
counted:    cpl  p1.0
            pop  acc
            pop  psw
            reti

table:      db   3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3
