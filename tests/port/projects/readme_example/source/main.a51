$MOD51
$INCLUDE (board.inc)
        CSEG    AT 0
start:  CPL     LED
        CALL    wait
        JMP     start
$INCLUDE (lib\wait.a51)
        END
