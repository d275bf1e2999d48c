; #list after -lx: the whole listing is a regular one
        mov  a,#1
#include part.inc
        mov  a,#3
#list                   ; acts in pass 1, before the walk
        nop
