; absolute code segments become org
        ORG     0
        LJMP    start
        org     0BH
        RETI
        ORG     100H
start:  MOV     A,#1
        SJMP    start
