2,14d
16c\
start:  MOV     R7,#10\
again_1: DJNZ   R7,again_1
17c\
        MOV     R7,#20\
again_2: DJNZ   R7,again_2
18c\
        MOV     30H,A
19c\
        MOV     R1,#5
20,21d
22c\
        NOP\
        NOP\
        NOP
23,24d
25c\
        INC     R0\
        INC     R1
26,27d
28c\
        MOV     A,#1\
        MOV     A,#2
