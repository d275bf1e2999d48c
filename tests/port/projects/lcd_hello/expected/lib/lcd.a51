; HD44780 in 8-bit mode
#include common/delay.inc

LCD_INIT:
        CLR     LCD_RS
        MOV     A,#38H          ; 8 bits, 2 lines
        LCALL   LCD_OUT ; port: call made long
        MOV     A,#0Ch         ; display on
        LCALL   LCD_OUT ; port: call made long
        MOV     A,#01H          ; clear
        LJMP    LCD_OUT ; port: jump made long

LCD_PUTS:
        SETB    LCD_RS
NEXT:   CLR     A
        MOVC    A,@A+DPTR
        JZ      DONE
        LCALL   LCD_OUT ; port: call made long
        INC     DPTR
        SJMP    NEXT
DONE:   RET

LCD_OUT:
        MOV     LCD_DATA,A
        SETB    LCD_EN
        CLR     LCD_EN
        LJMP    _wait ; port: jump made long
