; Two errors: an unknown name and an operand too many.
            org  0
            mov  a,#unknown
            nop  a
halt:       sjmp halt
