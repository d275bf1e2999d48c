; demo
        org  0
start:  mov  a,#12h
        clr  a
        ljmp start
        db   1,2,3,4,5,6
count   equ  10
        dw   1234h
