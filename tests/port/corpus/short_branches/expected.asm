; --short: JMP within reach becomes SJMP; with all code below 0800h,
; other JMPs and all CALLs become AJMP and ACALL
        ORG     0
        AJMP    main
        ORG     30H
main:   ACALL   init
loop:   SJMP    loop
        AJMP    far
here_9: SJMP    here_9
init:   MOV     A,#1
        RET
        ORG     700H
far:    AJMP    main
        AJMP    init
