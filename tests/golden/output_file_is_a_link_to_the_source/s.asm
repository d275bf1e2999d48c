; s.lst is a symbolic link to this file
	nop
