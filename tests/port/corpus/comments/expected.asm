; a line comment
; a block comment
;   over three lines
        ORG     0       ; after code
        MOV     A,#1    ; block after code
 MOV A,#2 ; before
        MOV     A,#3    ; a korvax comment stays
        NOP             ; not a /* block
        DB      "a//b"
