



; controls, NAME, USING and END are dropped; text after END too

        ORG     0
                                ; bank 0
        MOV     A,#1
here_10: SJMP    here_10
isr:    ; the label stays
        SJMP    isr
; last line
