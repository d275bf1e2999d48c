s/#ifndef BOARD_H//
/^#/d
/mov     LED_PORT, #0$/d
s/LED_PORT/P1/
s/STACK_TOP/#0x5f/
s/BLINKS/3/
