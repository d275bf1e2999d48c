; main file
        mov   a,#1
#include level1.inc
        mov   a,#5
        bogus a
