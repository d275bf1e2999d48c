; the long forms of CALL run into a later ORG: an error at the ORG that names
; the line whose code reaches it
        CSEG    AT 0
start:  CALL    init
        CALL    init
        ORG     5
init:   RET
