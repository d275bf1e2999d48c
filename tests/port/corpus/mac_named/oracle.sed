3,13d
15c\
start:  push 2\
        mov R2,#50\
        lcall wait_r2\
        pop 2
16c\
        push 2\
        mov R2,#232\
        lcall wait_r2\
        pop 2
17c\
        mov a,0x31\
        anl a,#0x0f\
        mov P1,a
