; Multiplies two 16-bit numbers into a 32-bit product with mul and addc.
; The test puts the two factors, xval and yval, in front of this text.
xlo     equ     20h
xhi     equ     21h
ylo     equ     22h
yhi     equ     23h
prod    equ     30h             ; product, least significant byte first

        org     0
        mov     xlo,#low(xval)
        mov     xhi,#high(xval)
        mov     ylo,#low(yval)
        mov     yhi,#high(yval)

        mov     a,xlo           ; xlo * ylo
        mov     b,ylo
        mul     ab
        mov     prod,a
        mov     prod+1,b
        mov     prod+2,#0
        mov     prod+3,#0

        mov     a,xhi           ; xhi * ylo, at byte 1
        mov     b,ylo
        mul     ab
        add     a,prod+1
        mov     prod+1,a
        mov     a,b
        addc    a,prod+2
        mov     prod+2,a
        clr     a
        addc    a,prod+3
        mov     prod+3,a

        mov     a,xlo           ; xlo * yhi, at byte 1
        mov     b,yhi
        mul     ab
        add     a,prod+1
        mov     prod+1,a
        mov     a,b
        addc    a,prod+2
        mov     prod+2,a
        clr     a
        addc    a,prod+3
        mov     prod+3,a

        mov     a,xhi           ; xhi * yhi, at byte 2
        mov     b,yhi
        mul     ab
        add     a,prod+2
        mov     prod+2,a
        mov     a,b
        addc    a,prod+3
        mov     prod+3,a
        ljmp    finish

        org     0F00h
finish: sjmp    finish
