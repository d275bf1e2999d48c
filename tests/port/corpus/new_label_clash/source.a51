; the label made for $ keeps clear of every name the program uses
        ORG     0
        DJNZ    R7,$
here_3: SJMP    here_3_2
here_3_2:
        MOV     A,#here_3_3
here_3_3 EQU    5
        END
