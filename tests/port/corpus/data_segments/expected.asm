; Variables placed with absolute data segments, then the code.

COUNT   EQU     30h
BUF     EQU     31h

PTR     EQU     3Bh

FLAG    EQU     20h
DONE    EQU     21h
BUSY    EQU     23h

TABLE   EQU     8000h

        ORG     0
        MOV     COUNT,#0
        MOV     R0,#BUF
        SETB    FLAG
        SETB    BUSY
        MOV     PTR,A
        MOV     DPTR,#TABLE
here_21: SJMP    here_21
