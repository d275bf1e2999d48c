        nop
9lives  equ  5                  ; Illegal Label
9lives  equ  6                  ; Illegal Label and Duplicate Label, lowest bit first
#include part.inc
        ljmp 1,2                ; Too Many Operands
