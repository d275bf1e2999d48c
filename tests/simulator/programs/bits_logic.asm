; Bit instructions on a bit-addressable byte and the carry, conditional
; bit jumps, and the accumulator's rotate, swap, decimal-adjust and logic
; instructions.
flags   equ     20h             ; bit addresses 00h-07h

        org     0
        mov     flags,#0
        mov     21h,#0          ; bit address 08h is its bit 0
        mov     3fh,#0          ; stays 0 unless a branch goes wrong
        setb    00h
        setb    c
        mov     03h,c
        cpl     00h             ; flags = 08h
        clr     c
        orl     c,03h           ; c = 1
        anl     c,/00h          ; c = 1 and not 0
        mov     07h,c           ; flags = 88h
        jbc     03h,cleared     ; taken, and clears bit 3
        sjmp    bad
cleared:
        jb      03h,bad
        jnb     07h,bad

        mov     a,#10010110b
        rl      a
        mov     30h,a
        rr      a
        setb    c
        rlc     a
        mov     31h,a
        rrc     a
        mov     32h,a
        swap    a
        mov     33h,a
        anl     a,#0f0h
        orl     a,#05h
        xrl     a,#0ffh
        mov     34h,a

        mov     a,#38h          ; 38 + 47 in BCD
        add     a,#47h
        da      a
        mov     35h,a
        mov     a,#100
        mov     b,#7
        div     ab
        mov     36h,a
        mov     37h,b
        mov     a,#50h
        clr     c
        subb    a,#51h          ; borrows
        mov     38h,a
        mov     08h,c

        mov     r0,#3ah
        mov     @r0,#0abh
        mov     a,#12h
        xchd    a,@r0           ; swaps the low nibbles
        mov     3bh,a
        inc     3ah
        dec     3bh
        clr     a
        cpl     a
        mov     3ch,a
        ljmp    finish

bad:    mov     3fh,#0eeh
        ljmp    finish

        org     0F00h
finish: sjmp    finish
