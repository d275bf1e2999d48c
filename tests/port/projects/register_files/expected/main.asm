; SFRs that korvax's 8032 set lacks, from korvax-port's table
wdtrst  equ     0A6h    ; AT89S52
; A watchdog blinker: a vendor register file beside it, a C-style header,
; and the AT89S52's file, which is not at hand.

#include REG52.INC

#include board.h

        ORG     0
        MOV     T2MOD,#0
        SETB    EA
        SETB    ET2
LOOP:   MOV     WDTRST,#1EH     ; feed the watchdog
        MOV     WDTRST,#0E1H
        CPL     LED
        JNB     BUTTON,LOOP
        MOV     P1,#0FFH
        SJMP    LOOP
