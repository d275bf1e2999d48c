; strings: single quotes, and "," ";" quotes that korvax's splitter would cut
        ORG     0
text1:  DB      "Hello"
text2:  DB      "a",2Ch,"b",3Bh,"c"
text3:  DB      "it's", 0
text4:  DB      "say ",22h,"hi",22h
text5:  DB      'A', 2Ch, 3Bh, 27h, 20h
text6:  DB      "back",5Ch,"slash"
        MOV     A,#'A'
        MOV     A,#2Ch
        MOV     A,#2Bh
        MOV     DPTR,#4142h
        DW      4F4Bh
        CJNE    A,#3Bh,text1
