; DS reserves space: the location counter moves past it
        ORG     0
        SJMP    code
buffer: ORG     buffer+8
here_5: ORG     here_5+2
flags:  ORG     flags+1+1
code:   MOV     DPTR,#buffer
        MOV     A,#flags
        DB      1,2
        SJMP    code
