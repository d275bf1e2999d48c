$MOD52
$TITLE(serial echo with an LCD line)
; a serial monitor fragment in the usual Intel style
        NAME    echo
RS      BIT     P3.5
EN      BIT     0B0h.7
LCDPORT DATA    P1
COUNT   DATA    30h
BUFLEN  EQU     16
        CSEG    AT 0
        JMP     main
        CSEG    AT 0023h
        JMP     serial_isr
        ORG     0x40
main:   MOV     SP,#0x5f
        MOV     SCON,#0b01010000
        MOV     TMOD,#20h
        MOV     TH1,#0FDh
        SETB    TR1
        MOV     R0,#buffer
        MOV     COUNT,#BUFLEN
        CALL    lcd_init
        MOV     DPTR,#banner
next:   CLR     A
        MOVC    A,@A + DPTR
        JZ      done
        CALL    lcd_putc
        INC     DPTR
        SJMP    next
done:   SETB    ES
        SETB    EA
        SJMP    $               // wait for interrupts
lcd_init:
        CLR     RS
        MOV     A,#38h
        CALL    lcd_putc
        RET
lcd_putc:
        MOV     LCDPORT,A
        SETB    EN
        NOP
        CLR     EN
        MOV     R7,#100q
        DJNZ    R7,$
        RET
serial_isr:
        PUSH    ACC
        PUSH    PSW
        USING   1
        JNB     RI,si_done
        CLR     RI
        MOV     A,SBUF
        MOV     @ R0,A
        INC     R0
        CJNE    R0,#buffer+BUFLEN,si_echo
        MOV     R0,#buffer
si_echo:
        MOV     SBUF,A
si_done:
        POP     PSW
        POP     ACC
        RETI
banner: DB      'Echo, ready; go',0
table:  DW      main, lcd_init, $
        DB      LOW table, HIGH table, LOW(banner)
        /* the receive buffer
           lives in internal RAM */
buffer  EQU     40h
        END
