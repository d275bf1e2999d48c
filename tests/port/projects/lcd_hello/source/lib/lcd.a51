; HD44780 in 8-bit mode
#include <delay.inc>

LCD_INIT:
        CLR     LCD_RS
        MOV     A,#38H          ; 8 bits, 2 lines
        CALL    LCD_OUT
        MOV     A,#0x0C         ; display on
        CALL    LCD_OUT
        MOV     A,#01H          ; clear
        JMP     LCD_OUT

LCD_PUTS:
        SETB    LCD_RS
NEXT:   CLR     A
        MOVC    A,@A+DPTR
        JZ      DONE
        CALL    LCD_OUT
        INC     DPTR
        SJMP    NEXT
DONE:   RET

LCD_OUT:
        MOV     LCD_DATA,A
        SETB    LCD_EN
        CLR     LCD_EN
        JMP     ?WAIT
