; SFRs that korvax's 8032 set lacks, from korvax-port's table
spcr    equ     0D5h    ; AT89S53
spdr    equ     86h     ; AT89S53
spsr    equ     0AAh    ; AT89S53
wmcon   equ     96h     ; AT89S53
; the AT89S53 chosen by its register file

        ORG     0
        ORL     WMCON,#08H
        MOV     SPCR,#50H
        MOV     SPDR,A
        MOV     A,SPSR
