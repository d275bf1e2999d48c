s/^count:.*/.equ count, 0x30/
s/^ready:.*/.equ ready, 0/
s/^done:.*/.equ done, 1/
s/^total:.*/.equ total, 0x32/
s/^last:.*/.equ last, 2/
/^[[:space:]]*(DSEG|BSEG)/d
