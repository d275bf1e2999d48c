; --short: code reaches 0800h, yet CALL and its target provably share page 0; a near JMP is SJMP
        ORG     7F0H
start:  CALL    work
        JMP     start
work:   MOV     A,#1
        JMP     ahead
        NOP
ahead:  RET
        DB      1,2,3,4,5,6,7,8
