; Hello on a character LCD: the main file of a three-file program.

#include defs.inc

        ORG     0
        LJMP    START

        ORG     30H
START:  MOV     SP,#STACK
        LCALL   LCD_INIT ; port: call made long
        MOV     DPTR,#MSG
        LCALL   LCD_PUTS ; port: call made long
LOOP:   SJMP    LOOP

#include lib/lcd.a51

MSG:    DB      "Hello",2Ch," world",0
