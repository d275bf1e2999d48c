; blink.asm: blinks an LED on port pin P1.0, half a
; second on, half off.
;
; Timer 0 runs in mode 1 (16 bits). With a 12 MHz
; crystal it counts one step per microsecond, so a
; start value of 65536 - 50000 overflows after 50 ms;
; ten overflows make the 500 ms between two toggles
; of the LED.
;
; Assemble with:  korvax blink.asm -l -o -e -m

LED         equ  p1.0           ; the LED's port pin
TICKS       equ  10             ; overflows per toggle:
                            ; 10 x 50 ms = 500 ms
RELOAD      equ  0-50000        ; timer start value: 50000
                            ; steps to overflow

            org  0
            ljmp start          ; reset: jump over the
                            ; interrupt vectors

            org  30h
start:      mov  sp,#5fh        ; stack above the register
                            ; banks and bit area
            mov  tmod,#01h      ; timer 0 in mode 1: one
                            ; 16-bit counter
main_loop:  cpl  LED            ; LED on, LED off
            lcall delay
            sjmp main_loop

; delay: waits TICKS overflows of timer 0, 500 ms in
; all. Uses r7.
delay:      mov  r7,#TICKS
next_tick:  clr  tr0            ; stop the timer while it
                            ; is loaded
            mov  th0,#high(RELOAD)
            mov  tl0,#low(RELOAD)
            clr  tf0            ; forget the last overflow
            setb tr0            ; and count again
wait_tick:  jnb  tf0,wait_tick  ; TF0 goes up when the
                            ; counter overflows
            djnz r7,next_tick
            clr  tr0
            ret
