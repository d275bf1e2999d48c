$MOD51
$NOLIST
$INCLUDE (REG52.INC)
$LIST
; controls, NAME, USING and END are dropped; text after END too
        NAME    demo
        ORG     0
        USING   0               ; bank 0
        MOV     A,#1
        SJMP    $
isr:    USING   1               ; the label stays
        SJMP    isr
        END                     ; last line
this text follows END
and is no source at all
