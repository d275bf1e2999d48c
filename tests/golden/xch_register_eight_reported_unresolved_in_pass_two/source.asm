; A register number of 8 or more gives xch no form: it is not refused, holds
; one byte without code and stays unresolved until pass 2 reports it.
        xch  a,r8
        nop
