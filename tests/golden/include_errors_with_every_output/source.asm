; errors in the main file and in an included file, with every output file
start:  mov  a,#1
        add  a,@r2              ; Illegal Operand
#include part.inc
        ljmp start,1            ; Too Many Operands
        sjmp start
