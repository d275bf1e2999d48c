#list                           ; no listing file was asked for
        nop
        add  a,@r5              ; the error shows with its source text again
