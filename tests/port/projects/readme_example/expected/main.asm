
#include board.inc
        ORG     0
start:  CPL     LED
        LCALL   wait ; port: call made long
        LJMP    start ; port: jump made long
#include lib/wait.a51
