; SYNTAX TEST "source.korvax" "strings, character constants and comments"
        db "Hi",0dh
;          ^^^^ string.quoted.double.korvax
;               ^^^ constant.numeric.hexadecimal.korvax
        db "a\"b"
;            ^^ constant.character.escape.korvax
;              ^^ string.quoted.double.korvax
        db "a;b"
;          ^^ string.quoted.double.korvax
;            ^^^^ comment.line.semicolon.korvax
;             ^^^ - string.quoted.double.korvax
        mov a,#'A'
;              ^^^ constant.character.korvax
        mov a,#'''
;              ^^^ constant.character.korvax
        nop ; wait mov a,b
;           ^^^^^^^^^^^^^^ comment.line.semicolon.korvax
;                  ^^^ - keyword.other.mnemonic.korvax
; a whole line of comment
; <------------------------ comment.line.semicolon.korvax
