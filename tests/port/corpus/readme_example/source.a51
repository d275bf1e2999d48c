$MOD51
LED     BIT     P1.0
        CSEG    AT 0
start:  MOV     SP,#0x5F
loop:   CPL     LED
        CALL    delay
        JMP     loop
delay:  MOV     R7,#200
        DJNZ    R7,$            // about 400 cycles
        RET
msg:    DB      'on; off',0
        END
