; DS reserves space: the location counter moves past it
        ORG     0
        SJMP    code
buffer: DS      8
        DS      2
flags:  DS      1+1
code:   MOV     DPTR,#buffer
        MOV     A,#flags
        DB      1,2
        SJMP    code
