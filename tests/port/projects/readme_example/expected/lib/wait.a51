wait:   MOV     R7,#TICKS
here_2: DJNZ    R7,here_2            ; about 400 cycles
        RET
