; SYNTAX TEST "source.korvax" "labels, mnemonics, directives and controls"
loop:   djnz r7,loop
; <---- entity.name.label.korvax
;   ^ punctuation.separator.label.korvax
;       ^^^^ keyword.other.mnemonic.korvax
;                 ^^^^ - entity.name.label.korvax
start   MOV a,#1
; <----- entity.name.label.korvax
;       ^^^ keyword.other.mnemonic.korvax
        nop
;       ^^^ keyword.other.mnemonic.korvax
nop
; <--- keyword.other.mnemonic.korvax
; <--- - entity.name.label.korvax
delay   equ  200
; <----- entity.name.label.korvax
;       ^^^ keyword.other.directive.korvax
        DB 1,2
;       ^^ keyword.other.directive.korvax
acc:    setb acc.7
; <--- entity.name.label.korvax
;            ^^^^^ support.variable.bit.korvax
noplabel: nop
; <-------- entity.name.label.korvax
;         ^^^ keyword.other.mnemonic.korvax
xrlx    xrl a,#1
; <---- entity.name.label.korvax
;       ^^^ keyword.other.mnemonic.korvax
#include wait.inc
; <-------- keyword.control.directive.korvax
;        ^^^^^^^^ string.unquoted.argument.korvax
  #CASE
; ^^^^^ keyword.control.directive.korvax
#symbols
; <-------- - keyword.control.directive.korvax
