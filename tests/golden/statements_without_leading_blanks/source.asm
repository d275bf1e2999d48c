; statements that start in the first column: a mnemonic as the first word
Count equ 3
org 10h
Start: mov r7,#Count
loop: djnz r7,loop
mov a,#low(Start)
start: sjmp Start
