; without --derivative or a register file, a name that only some derivatives have is refused
        ORG     0
        MOV     IP1,#0
        MOV     CKCON,#1
