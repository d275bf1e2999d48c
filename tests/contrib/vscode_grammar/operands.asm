; SYNTAX TEST "source.korvax" "register words, names of every chip, functions and numbers in every radix"
        mov a,@r0
;           ^ variable.language.register.korvax
;             ^^^ variable.language.register.korvax
        jmp @a+dptr
;           ^^^^^^^ variable.language.register.korvax
        movc a,@A+PC
;              ^^^^^ variable.language.register.korvax
        mov dptr,#1234h
;           ^^^^ variable.language.register.korvax
;                ^ keyword.operator.korvax
;                 ^^^^^ constant.numeric.hexadecimal.korvax
        mov a,r7
;             ^^ variable.language.register.korvax
        mov a,r8
;             ^^ - variable.language.register.korvax
        mul ab
;           ^^ variable.language.register.korvax
        mov psw,a
;           ^^^ support.variable.sfr.korvax
        mov ien0,wdtrel
;           ^^^^ support.variable.sfr.korvax
;                ^^^^^^ support.variable.sfr.korvax
        setb EA
;            ^^ support.variable.bit.korvax
        setb p5.7
;            ^^^^ support.variable.bit.korvax
        setb acc.8
;            ^^^^^ - support.variable.bit.korvax
        ljmp timer0
;            ^^^^^^ support.constant.vector.korvax
        ljmp intadc
;            ^^^^^^ support.constant.vector.korvax
        mov a,#low(table)
;              ^^^ support.function.korvax
        mov a,#HIGH (table)
;              ^^^^ support.function.korvax
        mov a,#low
;              ^^^ - support.function.korvax
        db 0ffh,0FFH,0x1fh,101b,17o,10d,250
;          ^^^^ constant.numeric.hexadecimal.korvax
;               ^^^^ constant.numeric.hexadecimal.korvax
;                    ^^^^^ constant.numeric.hexadecimal.korvax
;                          ^^^^ constant.numeric.binary.korvax
;                               ^^^ constant.numeric.octal.korvax
;                                   ^^^ constant.numeric.decimal.korvax
;                                       ^^^ constant.numeric.decimal.korvax
        db ffh,102b,19o,2(3)
;          ^^^ - constant.numeric
;              ^^^^ - constant.numeric
;                   ^^^ - constant.numeric
