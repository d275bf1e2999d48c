; names of the 80535 set: unknown to the default 8031/8032 set
        org  0
        mov  adcon,#0           ; A/D converter control
        mov  p4,#0ffh           ; port 4
        setb adcon.3
        mov  a,addat
done:   sjmp done
