; The MAC form with the name first, called with its operands in parentheses
; or after a blank; % between two values is the remainder.
Wait_Ms MAC
        push    AR2
        mov     R2, %0
        lcall   wait_r2
        pop     AR2
ENDMAC
Show    mac
        mov     a, %0
        anl     a, #0Fh
        mov     %1, a
endmac
        CSEG    AT 0
start:  Wait_Ms(#50)
        Wait_Ms #(1000 % 256)
        Show(30h+1, P1)
        sjmp    start
wait_r2: djnz   R2, wait_r2
        ret
        END
