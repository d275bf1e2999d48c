; pass 2 starts with the case setting that the last case control left
        ljmp  FOO
foo:    nop
#case
