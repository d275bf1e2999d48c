; generic CALL and JMP become the long forms; JMP @A+DPTR stays
        ORG     0
        LJMP    main ; port: jump made long
        ORG     30H
main:   LCALL   init ; port: call made long
        lcall   send            ; lower case stays lower case (port: call made long)
        MOV     DPTR,#table
        MOV     A,#0
        JMP     @A+DPTR
init:   MOV     P1,#0FFH
        RET
send:   MOV     SBUF,A
        RET
table:  LJMP    main ; port: jump made long
