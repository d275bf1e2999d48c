; buttons.asm: eight switches shown on eight LEDs, and
; two push buttons that interrupt the program.
;
; The switches (port 2) and the buttons close to
; ground: a closed switch reads 0. The main loop copies
; the switches to the LEDs (port 1, lit at 0), so a
; closed switch lights its LED. The button on INT0
; (P3.2) inverts the picture, the one on INT1 (P3.3)
; puts it back; both interrupts are edge-triggered, so
; each press counts once however long it is held.
;
; Board: LEDs on P1 (lit when low), switches on P2,
; buttons on P3.2 and P3.3.
; Assemble with:  korvax buttons.asm -l -o -e -m

LEDS        equ  p1
SWITCHES    equ  p2
MASK        equ  30h            ; bits to invert: 00h or 0FFh

            org  0
            ljmp start
            org  03h            ; INT0
            ljmp invert
            org  13h            ; INT1
            ljmp restore

            org  30h
start:      mov  sp,#5fh
            mov  MASK,#0
            setb it0            ; INT0 on its falling edge
            setb it1            ; INT1 too
            setb ex0
            setb ex1
            setb ea
show:       mov  a,SWITCHES     ; the switches' pins
            xrl  a,MASK
            mov  LEDS,a
            sjmp show

invert:     xrl  MASK,#0ffh
            reti

restore:    mov  MASK,#0
            reti
