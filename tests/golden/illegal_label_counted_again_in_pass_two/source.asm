1bad:   sjmp  later
later:  nop
