; keywords written against their operands get a blank
        ORG     0
start:  MOV     DPTR,#table
        MOVX@DPTR,A
        JMP@A+DPTR
        SJMP$
table:  DB'AB',0
        DW(table)
        DW-1
        END
