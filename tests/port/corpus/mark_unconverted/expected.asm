; what has no faithful korvax form is refused, one error per line
        ORG     0

;delay   MACRO
;        NOP
;        ENDM


;korvax-port: not converted:         RSEG    code_seg

;korvax-port: not converted:         PUBLIC  start
;korvax-port: not converted:         EXTRN   CODE (far_away)
;korvax-port: not converted: start:  MOV     A,#10 MOD 3
        MOV     A,#10h
        MOV     A,#03h
        MOV     A,#01h
;korvax-port: not converted:         MOV     A,WDTRST2
;korvax-port: not converted: $INCLUDE (mydefs.inc)
;korvax-port: not converted: #define LIMIT(x) (x)*4

;korvax-port: not converted:         MOV     A,#'ABC'
;korvax-port: not converted:         SETB    31H.2
;korvax-port: not converted:         SETB    ACC.9
;korvax-port: not converted:         FROB    A
;korvax-port: not converted: c       EQU     3
