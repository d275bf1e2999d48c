$MOD51
$INCLUDE (BOARD.INC)
        CSEG    AT 0
start:  CPL     LED
        SJMP    start
        END
