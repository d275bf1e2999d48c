; Timer 0 interrupts a main loop that calls a subroutine; the interrupt
; routine lives in an included file.
            org  0
            ljmp start
            org  0Bh
            ljmp tick
            org  30h
start:      mov  sp,#40h
            mov  30h,#0           ; ticks counted by the routine
            mov  tmod,#02h        ; timer 0: 8-bit auto-reload
            mov  th0,#156         ; 100 cycles a tick
            mov  tl0,#156
            setb et0
            setb ea
            setb tr0
main:       mov  r7,#3
again:      lcall work
            djnz r7,again
            sjmp main

work:       mov  a,r7
            add  a,#10h
            mov  31h,a
            ret

#include isr.inc
