; a 200-character name: taken whole, in the error file and the map file too
	mov a,#1
	add a,@r2
here:	sjmp here
