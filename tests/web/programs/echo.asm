; echo.asm: sends back every byte the UART receives, forever
; (mode 1, timer 1 in mode 2 as the baud generator).
            org  0
            mov  scon,#50h      ; mode 1, receiver on
            mov  tmod,#20h      ; timer 1: 8-bit reload
            mov  th1,#0fdh
            setb tr1
wait_byte:  jnb  ri,wait_byte   ; a byte came in
            mov  a,sbuf
            clr  ri
            mov  sbuf,a         ; and goes out again
wait_sent:  jnb  ti,wait_sent
            clr  ti
            sjmp wait_byte
