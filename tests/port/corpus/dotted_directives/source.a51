; the dotted forms of as31 and friends
        .org    0
        .equ    count, 5
        .flag   led, p1.1
start:  mov     r7,#count
        cpl     led
        .db     1, 2
        .byte   "ab"
        .dw     start
        .word   0x1234
        .skip   3
        .ds     1
        sjmp    start
        .end
