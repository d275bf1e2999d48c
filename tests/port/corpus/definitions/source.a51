; BIT, DATA, IDATA, XDATA, CODE and EQU names become equ
LED     BIT     P1.0
READY   BIT     20H.1
COUNT   DATA    30H
STACK   IDATA   60H
BUFFER  XDATA   1000H
ENTRY   CODE    0040H
LIMIT   EQU     10
        ORG     0
        MOV     SP,#STACK
        MOV     COUNT,#LIMIT
        SETB    LED
        CLR     READY
        MOV     DPTR,#BUFFER
        MOVX    @DPTR,A
        LJMP    ENTRY
        ORG     ENTRY
        SJMP    ENTRY
