; $ as the current address, with and without a label on the statement
        ORG     0
start:  MOV     SCON,#50H
wait:   JNB     TI,wait            ; own label
        CLR     TI
        MOV     R7,#10
here_7: DJNZ    R7,here_7            ; no label: a new one
here_8: CJNE    A,#3,here_8
here_9: MOV     DPTR,#here_9+6
here_10: DW      here_10,here_10+2
msg:    DB      "Hello",0
here_12:
len     EQU     here_12-msg           ; needs a label line above
        MOV     A,#len
here_14: SJMP    here_14
