#case extra
	nop
#include
#include a.inc,b.inc
#include none.inc
#SYMBOL x
