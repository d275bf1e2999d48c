; counter7seg.asm: a four-digit multiplexed 7-segment
; display counting up in tenths of a second.
;
; The segment lines a-g (bit 0 is a) are on port 2, lit
; at 1; each digit's common line is switched through a
; transistor by P1.0-P1.3, lit at 0 (P1.0 is the left
; digit). Only one digit is lit at a time: every 2 ms
; the timer 0 interrupt turns them all off, puts the
; next digit's pattern out and selects that digit. Fast
; enough, the eye sees all four at once. Every 50th
; interrupt (100 ms) the count goes up by one.
;
; Board: 7-segment display, segments on P2 (active
; high), digits on P1.0-P1.3 (active low).
; Assemble with:  korvax counter7seg.asm -l -o -e -m

SEGMENTS    equ  p2
DIGIT_LINES equ  p1
COUNT       equ  30h            ; four decimal digits, 30h
                            ; the most significant
POSITION    equ  34h            ; the digit shown now: 0-3
TICKS       equ  35h            ; interrupts to the next count
RELOAD      equ  0-2000         ; 2 ms of 1 us timer steps

            org  0
            ljmp start
            org  0bh            ; timer 0
            ljmp refresh

            org  30h
start:      mov  sp,#5fh
            mov  COUNT,#0
            mov  COUNT+1,#0
            mov  COUNT+2,#0
            mov  COUNT+3,#0
            mov  POSITION,#0
            mov  TICKS,#50
            mov  tmod,#01h      ; timer 0: 16-bit counter
            mov  th0,#high(RELOAD)
            mov  tl0,#low(RELOAD)
            setb et0
            setb ea
            setb tr0
idle:       sjmp idle           ; the interrupt does the work

; refresh: the next digit on the display, and the count
; every 50th time. Works in register bank 1.
refresh:    push acc
            push psw
            push dpl
            push dph
            mov  psw,#08h       ; bank 1
            clr  tr0
            mov  th0,#high(RELOAD)
            mov  tl0,#low(RELOAD)
            setb tr0
            orl  DIGIT_LINES,#0fh ; every digit off
            mov  a,POSITION
            add  a,#COUNT
            mov  r0,a
            mov  a,@r0          ; the digit's value
            mov  dptr,#patterns
            movc a,@a+dptr
            mov  SEGMENTS,a
            mov  a,POSITION
            mov  dptr,#digit_on
            movc a,@a+dptr
            anl  DIGIT_LINES,a    ; this digit on
            inc  POSITION
            anl  POSITION,#03h
            djnz TICKS,refreshed
            mov  TICKS,#50
            mov  r0,#COUNT+3    ; count up, carrying leftward
carry:      inc  @r0
            cjne @r0,#10,refreshed
            mov  @r0,#0
            dec  r0
            cjne r0,#COUNT-1,carry
refreshed:  pop  dph
            pop  dpl
            pop  psw
            pop  acc
            reti

; Segments g f e d c b a from bit 6 down, digits 0-9.
patterns:   db   3fh,06h,5bh,4fh,66h,6dh,7dh,07h,7fh,6fh
; The select line of each position, to AND into port 1.
digit_on:   db   0feh,0fdh,0fbh,0f7h
