; lcd_8bit.asm: two lines of text on a 16x2 HD44780
; character LCD driven through eight data lines, timed
; by delays (RW is tied to ground, so the busy flag
; cannot be read).
;
; The data lines D0-D7 are port 1, RS is P3.4 and E is
; P3.5. A byte is put on port 1 and latched on E's
; falling edge; then the program waits longer than the
; controller needs: 2 ms after a command (clear takes
; 1.52 ms), 50 us after a character.
;
; Board: LCD 16x2, RS P3.4, E P3.5, data P1.
; Assemble with:  korvax lcd_8bit.asm -l -o -e -m

LCD_RS      equ  p3.4
LCD_E       equ  p3.5
LCD_DATA    equ  p1

            org  0
            ljmp start

            org  30h
start:      mov  sp,#5fh
            clr  LCD_E
            mov  r7,#20         ; more than 15 ms after power on
            lcall wait_ms
            mov  a,#38h         ; 8-bit, two lines, 5x8 dots
            lcall command
            lcall command
            lcall command
            mov  a,#0eh         ; display and cursor on
            lcall command
            mov  a,#01h         ; clear
            lcall command
            mov  a,#06h         ; move right, no shift
            lcall command
            mov  dptr,#line1
            lcall text
            mov  a,#0c0h        ; the second line
            lcall command
            mov  dptr,#line2
            lcall text
halt:       sjmp halt

; text: the characters at dptr up to their 0 byte.
text:       clr  a
            movc a,@a+dptr
            jz   text_end
            lcall char
            inc  dptr
            sjmp text
text_end:   ret

; command: the instruction in a, then 2 ms. Uses r6, r7.
command:    clr  LCD_RS
            mov  LCD_DATA,a
            setb LCD_E
            clr  LCD_E
            mov  r7,#2
            sjmp wait_ms

; char: the character in a, then 50 us. Uses r6.
char:       setb LCD_RS
            mov  LCD_DATA,a
            setb LCD_E
            clr  LCD_E
            mov  r6,#25
char_wait:  djnz r6,char_wait   ; 2 us a turn
            ret

; wait_ms: r7 milliseconds at 12 MHz. Uses r6.
wait_ms:    mov  r6,#250
wait_us:    nop
            nop
            djnz r6,wait_us
            djnz r7,wait_ms
            ret

line1:      db   "Hello from the",0
line2:      db   "8051 in 8-bit",0
