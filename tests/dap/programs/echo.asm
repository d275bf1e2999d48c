; Echoes every byte the serial port receives, one added.
            org  0
            mov  scon,#50h        ; mode 1, receiver on
            mov  tmod,#20h
            mov  th1,#0FFh
            setb tr1
next:       jnb  ri,next
            clr  ri
            mov  a,sbuf
            inc  a
            mov  sbuf,a
sent:       jnb  ti,sent
            clr  ti
            sjmp next
