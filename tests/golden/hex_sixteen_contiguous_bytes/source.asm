; sixteen bytes from four statements fill exactly one record
        db    0,1,2,3,4,5,6,7
        dw    0809h,0A0Bh
        ljmp  1234h
        nop
