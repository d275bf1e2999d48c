; "rY" names register 2 through y in pass 1; after #case the register
; number "Y" is no name any more, so pass 2 would take the longer direct form
y       equ   2
        mov   rY,later
later:  nop
#case
rY:     nop
