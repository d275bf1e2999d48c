; $ as the current address, with and without a label on the statement
        ORG     0
start:  MOV     SCON,#50H
wait:   JNB     TI,$            ; own label
        CLR     TI
        MOV     R7,#10
        DJNZ    R7,$            ; no label: a new one
        CJNE    A,#3,$
        MOV     DPTR,#$+6
        DW      $,$+2
msg:    DB      "Hello",0
len     EQU     $-msg           ; needs a label line above
        MOV     A,#len
        SJMP    $
