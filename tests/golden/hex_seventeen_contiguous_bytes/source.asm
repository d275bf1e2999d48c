; the seventeenth byte opens a record 16 bytes higher
        org   30h
        db    0,1,2,3,4,5,6,7
        dw    0809h,0A0Bh
        ljmp  1234h
        nop
        nop
