        nop
empty:  db   ""                     ; address, then ten blanks before the text
        db   ""," ",""
        nop
