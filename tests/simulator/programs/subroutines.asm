; Calls subroutines with lcall and acall; they save what they use with push
; and pop and return with ret. One reads a table behind itself with @a+pc.
        org     0
        mov     sp,#5fh         ; stack from 60h up
        mov     a,#2
        lcall   square          ; a = 2 * 2
        mov     30h,a
        mov     a,#7
        acall   square          ; a = 7 * 7
        mov     31h,a
        mov     a,#55h
        mov     b,#0aah
        mov     r7,#3
        lcall   scale           ; 32h = r7 * 10, keeps a and b
        mov     33h,a
        mov     34h,b
        mov     35h,sp
        ljmp    finish

square: inc     a               ; step over the ret below
        movc    a,@a+pc
        ret
        db      0,1,4,9,16,25,36,49

scale:
        push    acc
        push    b
        mov     a,r7
        mov     b,#10
        mul     ab
        mov     32h,a
        mov     36h,sp          ; return address and two saved bytes
        pop     b
        pop     acc
        ret

        org     0F00h
finish: sjmp    finish
