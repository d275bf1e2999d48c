start:  mov  a,#1
        sjmp start
