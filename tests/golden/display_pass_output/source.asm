start:  mov   a,#1
        sjmp  later
        add   a,@r5
later:  nop
        ljmp  undefined
