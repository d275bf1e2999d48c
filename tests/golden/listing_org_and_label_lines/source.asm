        org  100h                   ; number, no address
top:                                ; a label alone: number, no address
        sjmp top
        org  200h
limit   equ  top+2                  ; equ: no address either
#case
        nop
