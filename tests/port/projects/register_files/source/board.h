/* the board's wiring */
sfr  P1     = 0x90;
sbit LED    = P1^3;
sbit BUTTON = 0xB2;   /* INT0 pin */
