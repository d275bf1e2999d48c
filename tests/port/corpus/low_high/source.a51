; LOW and HIGH without parentheses take the one term that follows
        ORG     0
        MOV     A,#LOW table
        MOV     A,#HIGH table
        MOV     A,#HIGH table+1
        MOV     A,#LOW(table+1)
        MOV     A,#low (table)
        MOV     DPL,#LOW 1234H
        MOV     DPH,#HIGH 1234H
        DB      LOW table, HIGH table
table:  DB      0
