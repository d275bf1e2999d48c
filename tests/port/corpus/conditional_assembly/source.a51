; Conditional parts with known conditions, SET values and register names.
FAST    EQU     1
MODEL   EQU     2
COUNT   SET     3
buf     EQU     R7
ptr     REG     R0
        ORG     0
IF FAST
        MOV     buf,#COUNT      ; the fast loop
ELSE
        MOV     buf,#100
ENDIF
COUNT   SET     COUNT+1
        MOV     A,#COUNT
IFDEF SLOW
        NOP
ENDIF
IFNDEF SLOW
        MOV     ptr,#30H
ENDIF
IF (MODEL AND 2) EQ 0
        MOV     @ptr,A
ELSEIF MODEL EQ 2
        MOV     A,@ptr
ELSE
        CLR     A
ENDIF
$IF (FAST)
        INC     buf
$ENDIF
IF MODEL GT 1
IF FAST
        DJNZ    buf,$
ENDIF
ENDIF
        SJMP    $
