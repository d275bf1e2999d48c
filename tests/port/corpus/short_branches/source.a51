; --short: JMP within reach becomes SJMP; with all code below 0800h,
; other JMPs and all CALLs become AJMP and ACALL
        ORG     0
        JMP     main
        ORG     30H
main:   CALL    init
loop:   JMP     loop
        JMP     far
        JMP     $
init:   MOV     A,#1
        RET
        ORG     700H
far:    JMP     main
        JMP     init
