; SFRs that korvax's 8032 set lacks, from korvax-port's table
ex3     equ     0C6h    ; STC89
isp_contr equ     0E7h  ; STC89
p4      equ     0E8h    ; STC89
wdt_contr equ     0E1h  ; STC89
; the STC89C52RC chosen by its C header

        ORG     0
        CLR     0EBh
        SETB    EX3
        MOV     WDT_CONTR,#35H
        MOV     ISP_CONTR,#81H
