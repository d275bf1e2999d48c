; names that are korvax keywords, SFR names of the chip or operators of other
; assemblers get new names
        ORG     0
da_:    MOV     A,#1
        SJMP    reset_
reset_: MOV     A,#2
        SJMP    da_
_loop:  DJNZ    R7,_loop
inc_    EQU     5
        MOV     A,#inc_
mod_:   SJMP    mod_
