

; a serial monitor fragment in the usual Intel style

RS      EQU     P3.5
EN      EQU     0B7h
LCDPORT EQU     P1
COUNT   EQU     30h
BUFLEN  EQU     16
        ORG     0
        LJMP    main ; port: jump made long
        ORG     0023h
        LJMP    serial_isr ; port: jump made long
        ORG     40h
main:   MOV     SP,#5fh
        MOV     SCON,#01010000b
        MOV     TMOD,#20h
        MOV     TH1,#0FDh
        SETB    TR1
        MOV     R0,#buffer
        MOV     COUNT,#BUFLEN
        LCALL   lcd_init ; port: call made long
        MOV     DPTR,#banner
next:   CLR     A
        MOVC    A,@A+DPTR
        JZ      done
        LCALL   lcd_putc ; port: call made long
        INC     DPTR
        SJMP    next
done:   SETB    ES
        SETB    EA
here_32: SJMP    here_32               ; wait for interrupts
lcd_init:
        CLR     RS
        MOV     A,#38h
        LCALL   lcd_putc ; port: call made long
        RET
lcd_putc:
        MOV     LCDPORT,A
        SETB    EN
        NOP
        CLR     EN
        MOV     R7,#100o
here_44: DJNZ    R7,here_44
        RET
serial_isr:
        PUSH    ACC
        PUSH    PSW

        JNB     RI,si_done
        CLR     RI
        MOV     A,SBUF
        MOV     @R0,A
        INC     R0
        CJNE    R0,#buffer+BUFLEN,si_echo
        MOV     R0,#buffer
si_echo:
        MOV     SBUF,A
si_done:
        POP     PSW
        POP     ACC
        RETI
banner: DB      "Echo",2Ch," ready",3Bh," go",0
table:  DW      main, lcd_init, table
        DB      LOW(table), HIGH(table), LOW(banner)
        ; the receive buffer
;           lives in internal RAM
buffer  EQU     40h
