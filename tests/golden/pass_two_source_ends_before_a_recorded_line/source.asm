#include /dev/stdin
	ljmp z
z equ 5
