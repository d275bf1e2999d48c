	nop
	foo a
