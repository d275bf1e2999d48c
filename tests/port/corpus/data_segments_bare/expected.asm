; DSEG, ISEG, XSEG and BSEG without AT: the absolute segment of that kind
; goes on where it stood (each starts at 0), as in one-module programs

count   EQU     30h

ready   EQU     00h
done    EQU     01h

total   EQU     32h

last    EQU     02h
        ORG     0
start:  MOV     count,#1
        SETB    ready
        SETB    last
        MOV     total,#2
        CLR     done
        SJMP    start
