; the dotted forms of as31 and friends
        org     0
count equ 5
led equ p1.1
start:  mov     r7,#count
        cpl     led
        db      1, 2
        db      "ab"
        dw      start
        dw      1234h
here_11: org     here_11+3
here_12: org     here_12+1
        sjmp    start
