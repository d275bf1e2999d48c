; pass 2 revisits the control and then the forward jump; the listing runs
; the control again and must not write into the jump's record
#case
        sjmp later
later:  nop
