; blanks inside indirect operands go
        ORG     0
        MOV     A, @R0
        MOV     @R1, A
        MOVX    A, @DPTR
        MOVC    A, @A+DPTR
        MOVC    A, @A+PC
        JMP     @A+DPTR
        XCHD    A,@R1
