	nop
#include f1.inc
	nop
