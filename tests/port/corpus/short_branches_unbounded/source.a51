; --short: code reaches 0800h, so CALL stays long; a near JMP is still SJMP
        ORG     7F0H
start:  CALL    work
        JMP     start
work:   MOV     A,#1
        JMP     ahead
        NOP
ahead:  RET
        DB      1,2,3,4,5,6,7,8
