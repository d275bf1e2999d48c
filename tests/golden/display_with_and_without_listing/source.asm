; the console display beside an include
        mov  a,#1
#include part.inc
        add  a,@r2              ; Illegal Operand
        db   1,2,3,4,5
