wait:   MOV     R7,#TICKS
        DJNZ    R7,$            // about 400 cycles
        RET
