; --derivative picks one column of the table: IP1 differs between them
        ORG     0
        MOV     IP1,#0
        MOV     CKCON,#1
