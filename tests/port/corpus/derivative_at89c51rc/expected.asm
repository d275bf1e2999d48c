; SFRs that korvax's 8032 set lacks, from korvax-port's table
auxr    equ     8Eh     ; AT89C51RC
saddr   equ     0A9h    ; AT89C51RC
wdtrst  equ     0A6h    ; AT89C51RC
; the AT89C51RC chosen by its register file (ASEM-51 names)

        ORG     0
        MOV     WDTRST,#1EH
        MOV     WDTRST,#0E1H
        ORL     AUXR,#01H
        MOV     SADDR,#12H
