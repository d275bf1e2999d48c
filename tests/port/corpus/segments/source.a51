; absolute code segments become org
        CSEG    AT 0
        LJMP    start
        cseg    at 0BH
        RETI
        CSEG    AT 100H
start:  MOV     A,#1
        SJMP    start
