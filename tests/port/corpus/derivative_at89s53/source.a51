; the AT89S53 chosen by its register file
$INCLUDE (89S53.MCU)
        ORG     0
        ORL     WMCON,#08H
        MOV     SPCR,#50H
        MOV     SPDR,A
        MOV     A,SPSR
        END
