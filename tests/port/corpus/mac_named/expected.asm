; The MAC form with the name first, called with its operands in parentheses
; or after a blank; % between two values is the remainder.
;Wait_Ms MAC
;        push    AR2
;        mov     R2, %0
;        lcall   wait_r2
;        pop     AR2
;ENDMAC
;Show    mac
;        mov     a, %0
;        anl     a, #0Fh
;        mov     %1, a
;endmac
        ORG     0
;start:  Wait_Ms(#50)
start:
        push    02h
        mov     R2, #50
        lcall   wait_r2
        pop     02h
;        Wait_Ms #(1000 % 256)
        push    02h
        mov     R2, #0E8h
        lcall   wait_r2
        pop     02h
;        Show(30h+1, P1)
        mov     a, 30h+1
        anl     a, #0Fh
        mov     P1, a
        sjmp    start
wait_r2: djnz   R2, wait_r2
        ret
