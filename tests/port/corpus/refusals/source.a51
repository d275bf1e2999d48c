; what has no faithful korvax form is refused, one error per line
        ORG     0
count   SET     5
delay   MACRO
        NOP
        ENDM
        IF      count
        ENDIF
        RSEG    code_seg
        DSEG    AT 30H
        PUBLIC  start
        EXTRN   CODE (far_away)
start:  MOV     A,#10 MOD 3
        MOV     A,#1 SHL 4
        MOV     A,#0FH AND 3
        MOV     A,#5 & 3
        MOV     A,WDTRST2
$INCLUDE (mydefs.inc)
#define LIMIT(x) (x)*4
buffer  EQU     R7
        MOV     A,#'ABC'
        SETB    31H.2
        SETB    ACC.9
        FROB    A
c       EQU     3
        DW      $$
        DW      start$
        .equ    next:, 5
        SETB    P1.$
        DB      ','B
        CSEG    AT :100H
        MOV     A,#1²
        DB      $';'
        DB      'a'$
