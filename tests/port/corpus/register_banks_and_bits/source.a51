; AR0-AR7 of the bank USING names, bit numbers and bytes given by EQU names
BITNUM  EQU     3
FLAGS   EQU     20H+1
        ORG     0
        USING   1
        PUSH    AR0
        POP     AR7
        USING   0
        MOV     A,AR2
        SETB    ACC.BITNUM
        SETB    FLAGS.2
        MOV     A,#FLAGS
        SJMP    $
