; comments and blank lines only, listed without a display

	; no warning: it is meant for the display
