#include /dev/stdin
	ljmp later
later:
