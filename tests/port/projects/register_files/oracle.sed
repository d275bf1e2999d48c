/^sfr /d
s/^sbit[[:space:]]+(\w+)[[:space:]]*=[[:space:]]*(\w+)\^([0-7]);/.flag \1, \2.\3/
s/^sbit[[:space:]]+(\w+)[[:space:]]*=[[:space:]]*(\w+);/.equ \1, \2/
/^(P0|P1|IE|T2CON|EA|TF2)[[:space:]]/d
