; strings: single quotes, and "," ";" quotes that korvax's splitter would cut
        ORG     0
text1:  DB      'Hello'
text2:  DB      "a,b;c"
text3:  DB      'it''s', 0
text4:  DB      "say ""hi"""
text5:  DB      'A', ',', ';', '''', ' '
text6:  DB      "back\slash"
        MOV     A,#'A'
        MOV     A,#','
        MOV     A,#'+'
        MOV     DPTR,#'AB'
        DW      'OK'
        CJNE    A,#';',text1
