; leds.asm: a running light on eight LEDs at port 1,
; one step every 100 ms.
;
; The LEDs are wired from the supply to the port pins,
; so a pin at 0 lights its LED (an 8051 port sinks
; current far better than it sources it). Timer 0 in
; mode 1 overflows after 50000 steps of 1 us (12 MHz
; crystal): two overflows make 100 ms.
;
; Board: eight LEDs on P1, lit when low.
; Assemble with:  korvax leds.asm -l -o -e -m

LEDS        equ  p1
RELOAD      equ  0-50000        ; 50 ms of timer steps

            org  0
            ljmp start

            org  30h
start:      mov  sp,#5fh
            mov  tmod,#01h      ; timer 0: 16-bit counter
            mov  a,#0feh        ; one 0 bit: one LED lit
step:       mov  LEDS,a
            lcall wait_100ms
            rl   a              ; the lit LED moves on
            sjmp step

; wait_100ms: two overflows of timer 0. Uses r7.
wait_100ms: mov  r7,#2
next:       clr  tr0
            mov  th0,#high(RELOAD)
            mov  tl0,#low(RELOAD)
            clr  tf0
            setb tr0
wait:       jnb  tf0,wait
            djnz r7,next
            clr  tr0
            ret
