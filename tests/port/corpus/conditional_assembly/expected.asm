; Conditional parts with known conditions, SET values and register names.
FAST    EQU     1
MODEL   EQU     2



        ORG     0

        MOV     R7,#03h      ; the fast loop

;        MOV     buf,#100


        MOV     A,#04h

;        NOP


        MOV     R0,#30H


;        MOV     @ptr,A

        MOV     A,@R0

;        CLR     A


        INC     R7



here_33: DJNZ    R7,here_33


here_36: SJMP    here_36
