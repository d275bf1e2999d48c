// The C preprocessor's lines of Keil-style sources: a guard, a name for a
// text, and a part kept or dropped by #ifdef.
#ifndef BOARD_H
#define BOARD_H
#define LED_PORT P1
#define STACK_TOP #5Fh
#define BLINKS 3
#endif
        CSEG    AT 0
start:  mov     SP, STACK_TOP
#ifdef DEBUG
        mov     LED_PORT, #0
#else
        mov     LED_PORT, #0FFh
#endif
        mov     R7, #BLINKS*2
again:  cpl     LED_PORT.0
        djnz    R7, again
        sjmp    $
        END
