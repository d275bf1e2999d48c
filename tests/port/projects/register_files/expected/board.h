; the board's wiring

LED EQU P1.3
BUTTON EQU 0B2h ; INT0 pin
