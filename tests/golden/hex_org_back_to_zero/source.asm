; an org back to 0 writes the bytes of 0100h first, then starts at 0000h
        org   100h
        ljmp  1234h
        nop
        org   0
        nop
