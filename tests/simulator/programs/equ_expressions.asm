; EQU names stand for texts that are evaluated where they are used: here
; with low and high, the four operators, parentheses, radix suffixes and
; character constants.
base    equ     1234h
offset  equ     base+10h*2      ; 1254h
scaled  equ     (base/4)*3      ; 0DA7h
mask    equ     101b+17o        ; 5 + 15
nested  equ     offset-base+1   ; offset acts as one group: 21h
letter  equ     'A'+1
dest    equ     30h             ; first result byte

        org     0
        mov     dest,#low(offset)
        mov     dest+1,#high(offset)
        mov     dest+2,#low(scaled)
        mov     dest+3,#high(scaled)
        mov     dest+4,#mask
        mov     dest+5,#nested
        mov     dest+6,#letter
        mov     dest+7,#high(base*2)
        mov     dest+8,#low(base*2)+1
        mov     dest+9,#100/7*7
        mov     dest+10,#2+3*4
        mov     dest+11,#(2+3)*4
        mov     dest+12,#low(0-1)
        mov     dest+13,#255d-10h
        mov     dest+14,#high(nested*256)+'0'
        mov     dptr,#base*3-1
        ljmp    finish

        org     0F00h
finish: sjmp    finish
