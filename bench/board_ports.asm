; board_ports.asm: the board benchmark's program: every
; instruction of the loop writes a port the board watches.

            org  0
loop:       cpl  p1.0
            inc  p2
            cpl  p0.6
            xrl  p1,#0f0h
            sjmp loop
