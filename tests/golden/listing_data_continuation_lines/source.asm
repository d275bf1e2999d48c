four:   db   1,2,3,4                ; no continuation line
five:   db   1,2,3,4,5              ; one line with one byte
eight:  db   1,2,3,4,5,6,7,8        ; one full line, nothing after it
nine:   db   "ABCDEFGHI"            ; two lines
words:  dw   1234h,5678h,9abch      ; dw bytes run on the same way
        nop
