; without --derivative, a name at different addresses is refused
        ORG     0
        MOV     IP1,#0
        MOV     CKCON,#1
