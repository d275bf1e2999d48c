; BIT, DATA, IDATA, XDATA, CODE and EQU names become equ
LED     EQU     P1.0
READY   EQU     01h
COUNT   EQU     30H
STACK   EQU     60H
BUFFER  EQU     1000H
ENTRY   EQU     0040H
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
