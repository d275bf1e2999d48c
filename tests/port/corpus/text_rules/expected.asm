; Unicode blanks, an invisible character, a control byte in a comment
; and a blank before a colon
X EQU 5
CONFIG: DB 1
        NOP             ; a bell  here
        MOV A,#X
        SJMP    CONFIG
