; SFRs that korvax's 8032 set lacks, from korvax-port's table
auxr2   equ     0A6h    ; MPC82G516
ex2     equ     0C2h    ; MPC82G516
p4m0    equ     0B3h    ; MPC82G516
pcapwm0 equ     0F2h    ; MPC82G516
wdtcr   equ     0E1h    ; MPC82G516
; the MPC82G516 chosen on the command line
        ORG     0
        MOV     P4M0,#0
        MOV     PCAPWM0,#80H
        MOV     WDTCR,#35H
        SETB    EX2
        MOV     AUXR2,#0
