; Register numbers given by a name defined further down: pass 1 holds the
; space of the direct forms, pass 2 assembles the register forms and fills
; the bytes left over with nops, so that the code runs on without a hole.
start:  mov  rtally,#10         ; 7B 0A, nop
        mov  rtally,a           ; FB, nop
        mov  30h,rtally         ; 8B 30, nop
        sjmp start              ; 80 F6
tally   equ  3
