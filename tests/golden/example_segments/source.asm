; segments.asm: turns the four digits of a display
; buffer into the segment patterns of a seven-segment
; display, through a table in code memory read with
; movc.
;
; The digits (0-F, one per byte) stand in internal RAM
; at 30h-33h; their patterns go to 40h-43h, from where
; a display routine would put them on port 2 one digit
; at a time. Bit 0 of a pattern is segment a, bit 6 is
; segment g; a 1 lights the segment (common-cathode
; display).
;
; Assemble with:  korvax segments.asm -l -o -e -m

DIGITS      equ  30h            ; the display buffer: four
                            ; digits
PATTERNS    equ  40h            ; their segment patterns
COUNT       equ  4              ; digits on the display

            org  0
            ljmp start          ; reset: jump over the
                            ; interrupt vectors

            org  30h
start:      mov  sp,#5fh        ; stack above the register
                            ; banks and bit area
            mov  DIGITS,#2      ; a sample reading to show:
                            ; 2 0 5 9
            mov  DIGITS+1,#0
            mov  DIGITS+2,#5
            mov  DIGITS+3,#9
            mov  r0,#DIGITS     ; r0 walks the digits
            mov  r1,#PATTERNS   ; r1 walks the patterns
            mov  r2,#COUNT
            mov  dptr,#seven_segment
convert:    mov  a,@r0          ; the digit
            anl  a,#0fh         ; only its low four bits
                            ; index the table
            movc a,@a+dptr      ; its pattern
            mov  @r1,a
            inc  r0
            inc  r1
            djnz r2,convert
            mov  p2,PATTERNS    ; show the first digit
halt:       sjmp halt

; The patterns of the hexadecimal digits, segments
; g f e d c b a from bit 6 down; every value of the
; low four bits has its row.
seven_segment:
            db   3fh,06h,5bh,4fh        ; 0 1 2 3
            db   66h,6dh,7dh,07h        ; 4 5 6 7
            db   7fh,6fh,77h,7ch        ; 8 9 A b
            db   39h,5eh,79h,71h        ; C d E F
