; main file
        mov  a,#1
#include outer.inc
; back in the main file after both includes

; end of the main file
