; numbers in 0x.., 0b.. and ..q forms; korvax's own forms stay
        ORG     100h
        MOV     A,#80h
        MOV     A,#0ffh
        MOV     A,#1FH
        MOV     A,#1010b
        MOV     A,#11110000B
        MOV     A,#17o
        MOV     A,#377O
        MOV     A,#0FFH
        MOV     A,#101B
        MOV     A,#10D
        MOV     A,#255
        MOV     A,#17o
        MOV     DPTR,#1234h
        DB      0dh,0ah,1b,7o
