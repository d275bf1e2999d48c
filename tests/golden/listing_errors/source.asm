; errors in the main file and in an included file
start:  mov  a,#12h
        add  a,@r2              ; Illegal Operand
#include part.inc
        sjmp nowhere            ; Unresolved Operand(s)
        clr  a
