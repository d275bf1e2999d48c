; DSEG, ISEG, XSEG and BSEG without AT: the absolute segment of that kind
; goes on where it stood (each starts at 0), as in one-module programs
        DSEG    AT 30H
count:  DS      2
        BSEG
ready:  DBIT    1
done:   DBIT    1
        DSEG
total:  DS      1
        BSEG
last:   DBIT    1
        CSEG    AT 0
start:  MOV     count,#1
        SETB    ready
        SETB    last
        MOV     total,#2
        CLR     done
        SJMP    start
