count   equ   10
limit   equ   count*2
start:  mov   r7,#count
loop:   djnz  r7,loop
_end:   sjmp  _end
