; the AT89C51RC chosen by its register file (ASEM-51 names)
$INCLUDE (89C51RC.MCU)
        ORG     0
        MOV     WDTRST,#1EH
        MOV     WDTRST,#0E1H
        ORL     AUXR,#01H
        MOV     SADDR,#12H
        END
