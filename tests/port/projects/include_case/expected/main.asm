
#include board.inc
        ORG     0
start:  CPL     LED
        SJMP    start
