; Operators korvax lacks, computed; negative bytes written as low( ).
FSIZE   EQU     4
MASK    EQU     0F0H
ROMADR  EQU     1200H
        ORG     0
        MOV     A,#-3
        MOV     A,#-FSIZE
        MOV     A,#LOW(ROMADR)-1
        MOV     A,#FSIZE SHL 2
        MOV     A,#MASK SHR 4
        MOV     A,#NOT MASK
        MOV     A,#10 MOD FSIZE
        ANL     A,#MASK AND 3CH
        ORL     A,#FSIZE OR 1
        XRL     A,#MASK XOR 0FFH
        MOV     DPTR,#-2
        ADD     A,#-1
        DB      -1, FSIZE SHL 4, 'A'
        SJMP    $
