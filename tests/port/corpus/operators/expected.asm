; Operators korvax lacks, computed; negative bytes written as low( ).
FSIZE   EQU     4
MASK    EQU     0F0H
ROMADR  EQU     1200H
        ORG     0
        MOV     A,#low(-3)
        MOV     A,#low(-FSIZE)
        MOV     A,#low(LOW(ROMADR)-1)
        MOV     A,#10h
        MOV     A,#0Fh
        MOV     A,#low(0FF0Fh)
        MOV     A,#02h
        ANL     A,#30h
        ORL     A,#05h
        XRL     A,#0Fh
        MOV     DPTR,#-2
        ADD     A,#low(-1)
        DB      low(-1), 40h, 'A'
here_19: SJMP    here_19
