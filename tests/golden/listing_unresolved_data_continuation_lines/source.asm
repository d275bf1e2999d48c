; db and dw left unresolved: their bytes show as 00, continuation lines too
        db   1,2,3,4,5,6,7,8,never  ; nine bytes
        dw   1,missing,3            ; three words
        nop
