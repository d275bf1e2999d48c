; Copies a table of bytes from code memory into internal RAM at 40h and
; sorts it there in ascending order with a bubble sort.
n       equ     12              ; number of bytes
buffer  equ     40h             ; where they are sorted

        org     0
        mov     dptr,#values
        mov     r0,#buffer
        mov     r2,#n
copy:   clr     a
        movc    a,@a+dptr
        mov     @r0,a
        inc     dptr
        inc     r0
        djnz    r2,copy

        mov     r3,#n-1         ; passes over the buffer
outer:  mov     r0,#buffer
        mov     a,r3
        mov     r2,a            ; pairs to compare in this pass
inner:  mov     a,@r0           ; a = x[i]
        inc     r0
        mov     b,@r0           ; b = x[i+1]
        cjne    a,b,differ
        sjmp    keep            ; equal: nothing to do
differ: jc      keep            ; x[i] < x[i+1]: already in order
        xch     a,@r0           ; x[i+1] = x[i], a = old x[i+1]
        dec     r0
        mov     @r0,a           ; x[i] = old x[i+1]
        inc     r0
keep:   djnz    r2,inner
        djnz    r3,outer
        ljmp    finish

values: db      93,7,255,0,42,7,128,1,200,64,99,3

        org     0F00h
finish: sjmp    finish
