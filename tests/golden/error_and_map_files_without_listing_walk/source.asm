; no -d, -l or -o: the listing walk that writes entries and map lines is skipped
        nop
        add  a,@r5              ; Illegal Operand
