; --short above the first page: a CALL or JMP becomes ACALL or AJMP where the
; address after it and the target provably share a 2 KiB page, also from below
        CSEG    AT 1000H
wait:   DJNZ    R7,wait
        RET
blink:  CPL     P1.0
        CALL    wait
        CALL    far
        DS      200
        JMP     blink
        ORG     1800H
far:    RET
