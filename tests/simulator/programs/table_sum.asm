; Adds up a table of bytes in code memory, read with movc, into a 16-bit
; total: r6 holds the high byte, r7 the low byte; both are copied to 30h/31h.
count   equ     10              ; entries in the table

        org     0
        mov     dptr,#table
        mov     r2,#count
        mov     r1,#0           ; index into the table
        mov     r6,#0
        mov     r7,#0
next:   mov     a,r1
        movc    a,@a+dptr
        add     a,r7            ; low byte first ...
        mov     r7,a
        clr     a
        addc    a,r6            ; ... then the carry into the high byte
        mov     r6,a
        inc     r1
        djnz    r2,next
        mov     30h,r7
        mov     31h,r6
        ljmp    finish

table:  db      200,17,0ffh,101b,'A',99,0,128,7,250

        org     0F00h
finish: sjmp    finish
