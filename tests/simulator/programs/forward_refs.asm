; Uses labels before their definitions: jumps, calls, a data pointer, an
; EQU text made of later labels, and db/dw items that name later labels.
tabsize equ     table_end-table ; bytes in the table, known only in pass 2

        org     0
        ljmp    main            ; over the interrupt vectors

        org     40h
main:   mov     3fh,#0          ; stays 0 unless a branch goes wrong
        mov     dptr,#words
        clr     a
        movc    a,@a+dptr       ; high byte of the first word
        mov     30h,a
        mov     a,#1
        movc    a,@a+dptr       ; its low byte
        mov     31h,a
        mov     32h,#tabsize
        mov     a,#3
        jz      wrong           ; not taken: a is 3
        cjne    a,#3,wrong      ; not taken: a equals 3
        jnc     ahead           ; taken: cjne clears the carry on equal
wrong:  mov     3fh,#0eeh       ; marks a wrong branch
        ljmp    finish
ahead:  mov     33h,#high(table)
        mov     34h,#low(table_end)
        acall   helper
        mov     35h,a
        mov     dptr,#pointers
        clr     a
        movc    a,@a+dptr       ; low byte of finish
        mov     36h,a
        mov     a,#1
        movc    a,@a+dptr       ; high byte of finish
        mov     37h,a
        mov     a,#2
        movc    a,@a+dptr       ; high byte of table, from a dw item
        mov     38h,a
        ljmp    finish

helper: mov     a,#77h
        ret

pointers:
        db      low(finish),high(finish)
        dw      table

        org     200h
table:  db      1,2,3,4,5
table_end:

        org     300h
words:  dw      1234h,table

        org     0F00h
finish: sjmp    finish
