; Macros of both kinds and the repeat blocks, expanded where they are called.
;DELAY   MACRO   COUNT
;        LOCAL   again
;        MOV     R7,#COUNT
;again:  DJNZ    R7,again
;        ENDM
;STORE   MACRO   reg, addr
;        MOV     addr,reg
;        EXITM
;        NOP
;        ENDM
;MAC     PUT2
;        MOV     %0,#%1
;ENDMAC
        ORG     0
;start:  DELAY   10
start:
        MOV     R7,#10
again_1:  DJNZ    R7,again_1
;        DELAY   20
        MOV     R7,#20
again_2:  DJNZ    R7,again_2
;        STORE   A, 30H
        MOV     30H,A
;        PUT2    R1, 5
        MOV     R1,#5
;        REPT    3
;        NOP
;        ENDM
        NOP
        NOP
        NOP
;        IRP     r, <R0,R1>
;        INC     r
;        ENDM
        INC     R0
        INC     R1
;        IRPC    c, 12
;        MOV     A,#c
;        ENDM
        MOV     A,#1
        MOV     A,#2
        SJMP    start
