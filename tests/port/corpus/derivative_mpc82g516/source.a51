; the MPC82G516 chosen on the command line
        ORG     0
        MOV     P4M0,#0
        MOV     PCAPWM0,#80H
        MOV     WDTCR,#35H
        SETB    EX2
        MOV     AUXR2,#0
        END
