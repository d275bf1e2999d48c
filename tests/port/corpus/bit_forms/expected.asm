; bit forms: NUMh.n and name.n become bit addresses; chip names stay
FLAGS   EQU     20H
        ORG     0
        SETB    0C4h
        SETB    00h
        CLR     7Fh
        SETB    0D5h
        CPL     03h
        JB      ACC.7,done
        MOV     C,P1.0
        SETB    TCON.4
done:   SJMP    done
