	nop
#include source.asm
	nop
