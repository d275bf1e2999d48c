; numbers in 0x.., 0b.. and ..q forms; korvax's own forms stay
        ORG     0x100
        MOV     A,#0x80
        MOV     A,#0xff
        MOV     A,#0X1F
        MOV     A,#0b1010
        MOV     A,#0B11110000
        MOV     A,#17q
        MOV     A,#377Q
        MOV     A,#0FFH
        MOV     A,#101B
        MOV     A,#10D
        MOV     A,#255
        MOV     A,#17o
        MOV     DPTR,#0x1234
        DB      0x0d,0x0a,0b1,7q
