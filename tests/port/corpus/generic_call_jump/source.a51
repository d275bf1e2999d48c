; generic CALL and JMP become the long forms; JMP @A+DPTR stays
        ORG     0
        JMP     main
        ORG     30H
main:   CALL    init
        call    send            ; lower case stays lower case
        MOV     DPTR,#table
        MOV     A,#0
        JMP     @A+DPTR
init:   MOV     P1,#0FFH
        RET
send:   MOV     SBUF,A
        RET
table:  JMP     main
