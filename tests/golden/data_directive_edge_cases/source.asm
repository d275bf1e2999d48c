; db, dw and org statements and what they leave
        org   8000h
        db    1,2,3
        db    "AB",0
        db    'A'
        db    "a\"b"
        db    "a\\b"
        db    ""
        db    "abc
        db    "a,b"
        db    "a;b"
        db    1,,2
        db    256
        db    later
        db    -1
        dw    1234h
        dw    -1
        dw    "ab"
        org
        org   1,2
        org   0
start:  org   10h
later:  db    42h
x       equ   5
x       equ   6
        equ   5
        dw    start,x
