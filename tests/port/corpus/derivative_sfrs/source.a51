; SFRs that the 8032 set lacks come from the derivatives' table
$INCLUDE (89S8253.MCU)
        ORG     0
        MOV     WDTCON,#0
        ORL     EECON,#08H
        MOV     T2MOD,#0
        SETB    ET2
        CLR     PT2
        MOV     A,EECON
