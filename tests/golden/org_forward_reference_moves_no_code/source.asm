; an org whose operand is defined further down moves no code in pass 2
lab:    org   later
        nop
later:  db    5
