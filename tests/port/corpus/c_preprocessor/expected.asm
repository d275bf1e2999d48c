; The C preprocessor's lines of Keil-style sources: a guard, a name for a
; text, and a part kept or dropped by #ifdef.






        ORG     0
start:  mov     SP, #5Fh

;        mov     LED_PORT, #0

        mov     P1, #0FFh

        mov     R7, #3*2
again:  cpl     P1.0
        djnz    R7, again
here_19: sjmp    here_19
