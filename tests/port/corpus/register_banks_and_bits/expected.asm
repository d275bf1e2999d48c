; AR0-AR7 of the bank USING names, bit numbers and bytes given by EQU names
BITNUM  EQU     3
FLAGS   EQU     20H+1
        ORG     0

        PUSH    08h
        POP     0Fh

        MOV     A,02h
        SETB    ACC.3
        SETB    0Ah
        MOV     A,#FLAGS
here_13: SJMP    here_13
