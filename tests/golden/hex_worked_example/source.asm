; two runs of data: the second org breaks the first
        org   100h
        db    "ABC"
        dw    1234h
        org   200h
        db    0FFh
