	mov a,#1
	sjmp nowhere
