
LED     EQU     P1.0
        ORG     0
start:  MOV     SP,#5Fh
loop:   CPL     LED
        LCALL   delay ; port: call made long
        LJMP    loop ; port: jump made long
delay:  MOV     R7,#200
here_9: DJNZ    R7,here_9            ; about 400 cycles
        RET
msg:    DB      "on",3Bh," off",0
