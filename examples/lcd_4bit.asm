; lcd_4bit.asm: text on a 16x2 HD44780 character LCD
; driven through four data lines, waiting on its busy
; flag, with a character of its own.
;
; RS is on P2.0, RW on P2.1, E on P2.2 and D4-D7 on
; P2.4-P2.7. After power on the controller takes 8-bit
; transfers: the program waits, sends "8-bit" three
; times and then "4-bit" as single nibbles, as the data
; sheet's initialisation by instruction says. From then
; on every byte goes as two nibbles, high first, and
; before each the program reads the busy flag (RW high,
; two nibbles read, BF is bit 7 of the first).
;
; Board: LCD 16x2, RS P2.0, RW P2.1, E P2.2, data
; P2.4-P2.7.
; Assemble with:  korvax lcd_4bit.asm -l -o -e -m

LCD_RS      equ  p2.0
LCD_RW      equ  p2.1
LCD_E       equ  p2.2
LCD_PORT    equ  p2             ; D4-D7 on its high nibble

            org  0
            ljmp start

            org  30h
start:      mov  sp,#5fh
            mov  LCD_PORT,#0fh  ; RS, RW and E low, data high
            clr  LCD_E
            clr  LCD_RS
            clr  LCD_RW
            mov  r7,#20         ; more than 15 ms after power on
            lcall wait_ms
            mov  a,#30h         ; function set: 8-bit, three times
            lcall nibble
            mov  r7,#5
            lcall wait_ms
            lcall nibble
            mov  r7,#1
            lcall wait_ms
            lcall nibble
            mov  r7,#1
            lcall wait_ms
            mov  a,#20h         ; function set: 4-bit
            lcall nibble
            mov  r7,#1
            lcall wait_ms
            mov  a,#28h         ; 4-bit, two lines, 5x8 dots
            lcall command
            mov  a,#0ch         ; display on, no cursor
            lcall command
            mov  a,#01h         ; clear
            lcall command
            mov  a,#06h         ; move right, no shift
            lcall command
            mov  a,#40h         ; character 0 in CG RAM
            lcall command
            mov  dptr,#smiley
            mov  r5,#8
glyph:      clr  a
            movc a,@a+dptr
            lcall data_byte
            inc  dptr
            djnz r5,glyph
            mov  a,#80h         ; back to the first line
            lcall command
            mov  dptr,#line1
            lcall text
            mov  a,#0c0h        ; the second line
            lcall command
            mov  dptr,#line2
            lcall text
halt:       sjmp halt

; text: the bytes at dptr up to 0FFh (0 is character 0).
text:       clr  a
            movc a,@a+dptr
            cjne a,#0ffh,text_char
            ret
text_char:  lcall data_byte
            inc  dptr
            sjmp text

; command, data_byte: the byte in a as two nibbles,
; once the controller is ready.
command:    lcall ready
            clr  LCD_RS
            sjmp byte
data_byte:  lcall ready
            setb LCD_RS
byte:       lcall nibble
            swap a
            lcall nibble
            swap a
            ret

; nibble: the high nibble of a on D7-D4, latched by a
; pulse on E. Uses b.
nibble:     mov  b,a
            anl  LCD_PORT,#0fh
            anl  a,#0f0h
            orl  LCD_PORT,a
            setb LCD_E
            clr  LCD_E
            mov  a,b
            ret

; ready: waits while the busy flag is set. Uses b.
ready:      mov  b,a
            orl  LCD_PORT,#0f0h ; the data lines released
            clr  LCD_RS
            setb LCD_RW
poll:       setb LCD_E
            mov  a,LCD_PORT     ; BF and AC6-4
            clr  LCD_E
            setb LCD_E          ; AC3-0, not needed
            clr  LCD_E
            jb   acc.7,poll
            clr  LCD_RW
            mov  a,b
            ret

; wait_ms: r7 milliseconds at 12 MHz. Uses r6.
wait_ms:    mov  r6,#250
wait_us:    nop
            nop
            djnz r6,wait_us     ; 4 us a turn
            djnz r7,wait_ms
            ret

smiley:     db   00h,0ah,0ah,00h,11h,0eh,00h,00h
line1:      db   "Korvax 4-bit ",0,0ffh
line2:      db   "busy flag read",0ffh
