	sjmp Later
Later: nop
#case
