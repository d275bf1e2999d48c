; names that are korvax keywords, SFR names of the chip or operators of other
; assemblers get new names
        ORG     0
da:     MOV     A,#1
        SJMP    reset
reset:  MOV     A,#2
        SJMP    da
?loop:  DJNZ    R7,?loop
inc     EQU     5
        MOV     A,#inc
mod:    SJMP    $
