; bit forms: NUMh.n and name.n become bit addresses; chip names stay
FLAGS   DATA    20H
        ORG     0
        SETB    0C0h.4
        SETB    20H.0
        CLR     2FH.7
        SETB    0D0H.5
        CPL     FLAGS.3
        JB      ACC.7,done
        MOV     C,P1.0
        SETB    TCON.4
done:   SJMP    done
