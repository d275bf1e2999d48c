; Macros of both kinds and the repeat blocks, expanded where they are called.
DELAY   MACRO   COUNT
        LOCAL   again
        MOV     R7,#COUNT
again:  DJNZ    R7,again
        ENDM
STORE   MACRO   reg, addr
        MOV     addr,reg
        EXITM
        NOP
        ENDM
MAC     PUT2
        MOV     %0,#%1
ENDMAC
        ORG     0
start:  DELAY   10
        DELAY   20
        STORE   A, 30H
        PUT2    R1, 5
        REPT    3
        NOP
        ENDM
        IRP     r, <R0,R1>
        INC     r
        ENDM
        IRPC    c, 12
        MOV     A,#c
        ENDM
        SJMP    start
