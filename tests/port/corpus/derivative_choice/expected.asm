; SFRs that korvax's 8032 set lacks, from korvax-port's table
ckcon   equ     8Eh     ; DS89C4x0
ip1     equ     0B1h    ; DS89C4x0
; --derivative picks one column of the table: IP1 differs between them
        ORG     0
        MOV     IP1,#0
        MOV     CKCON,#1
