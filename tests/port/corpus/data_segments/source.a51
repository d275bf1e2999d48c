; Variables placed with absolute data segments, then the code.
        DSEG    AT 30H
COUNT:  DS      1
BUF:    DS      8
        DS      2
PTR:    DS      1
        BSEG    AT 20H
FLAG:   DBIT    1
DONE:   DBIT    2
BUSY:   DBIT    1
        XSEG    AT 8000H
TABLE:  DS      256
        CSEG
        ORG     0
        MOV     COUNT,#0
        MOV     R0,#BUF
        SETB    FLAG
        SETB    BUSY
        MOV     PTR,A
        MOV     DPTR,#TABLE
        SJMP    $
