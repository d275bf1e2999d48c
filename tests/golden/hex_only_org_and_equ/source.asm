; no statement holds code: the object file stays empty
        org   100h
value   equ   5
        org   200h
