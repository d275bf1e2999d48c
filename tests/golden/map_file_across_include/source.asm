        org  100h
start:  mov  a,#1
table:  db   1,2                ; data: no map line
#include part.inc
        clr  a
        add  a,@r2              ; an instruction with an error keeps its map line
count   equ  3
        sjmp start
