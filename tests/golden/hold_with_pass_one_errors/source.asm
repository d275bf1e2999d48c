	mov a,#1
1bad:	nop
	sjmp later
later:	nop
