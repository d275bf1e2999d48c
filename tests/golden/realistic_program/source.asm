; Running light: eight patterns from a table go to port 1 one after the
; other, about 50 ms each at 12 MHz. While the key on P3.2 is held low the
; light stands still. The LED on P3.5 shows switch P3.3 on and P3.4 off.
; R6 counts the rounds.

            org  0
            ljmp main               ; reset: over the interrupt vectors

            org  30h
main:       mov  sp,#5Fh            ; stack above the register banks
            mov  r6,#0
            clr  ea                 ; no interrupts
            setb p3.2               ; the key pin is an input
round:      mov  dptr,#patterns
            mov  r5,#8
show:       mov  a,#8
            clr  c
            subb a,r5               ; step of the round: 0 to 7
            movc a,@a+dptr
            mov  p1,a
            lcall delay
hold:       jnb  p3.2,hold          ; stand still while the key is down
            mov  c,p3.3
            anl  c,/p3.4
            mov  p3.5,c
            djnz r5,show
            inc  r6
            sjmp round

; delay: about 50 ms, 200 times 125 turns of the inner loop. Uses r7.
delay:      push acc
            mov  r7,#200
outer:      mov  acc,#125
inner:      djnz acc,inner
            djnz r7,outer
            pop  acc
            ret

patterns:   db   01h, 02h, 04h, 08h, 10h, 20h, 40h, 80h
