; SFRs that korvax's 8032 set lacks, from korvax-port's table
eecon   equ     96h     ; AT89S8253
et2     equ     0ADh    ; AT89S8253
pt2     equ     0BDh    ; AT89S8253
t2mod   equ     0C9h    ; AT89S8253
wdtcon  equ     0A7h    ; AT89S8253
; SFRs that the 8032 set lacks come from the derivatives' table

        ORG     0
        MOV     WDTCON,#0
        ORL     EECON,#08H
        MOV     T2MOD,#0
        SETB    ET2
        CLR     PT2
        MOV     A,EECON
