; Hello on a character LCD: the main file of a three-file program.
$MOD51
$INCLUDE (defs.inc)

        ORG     0
        LJMP    START

        ORG     30H
START:  MOV     SP,#STACK
        CALL    LCD_INIT
        MOV     DPTR,#MSG
        CALL    LCD_PUTS
LOOP:   SJMP    LOOP

$include (lib\lcd.a51)

MSG:    DB      'Hello, world',0
        END
