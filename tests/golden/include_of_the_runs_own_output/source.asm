; the listing and the report are outputs of their runs: never read
#include source.lst
#include source.rep
	nop
