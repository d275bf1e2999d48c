; a label and an EQU name each defined twice; the first definition stays
start:  mov   a,#value
value   equ   5
start:  nop
value   equ   6
start
        sjmp  start
