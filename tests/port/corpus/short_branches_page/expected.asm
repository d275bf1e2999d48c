; --short above the first page: a CALL or JMP becomes ACALL or AJMP where the
; address after it and the target provably share a 2 KiB page, also from below
        ORG     1000H
wait:   DJNZ    R7,wait
        RET
blink:  CPL     P1.0
        ACALL   wait
        LCALL   far ; port: call made long
here_9: ORG     here_9+200
        AJMP    blink
        ORG     1800H
far:    RET
