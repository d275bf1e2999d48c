; -80535: the 80C535 set's names stay, a label of that name is renamed
        ORG     0
ccen_:  MOV     ADCON,#0
        MOV     IEN0,#80H
        SETB    EAL
        SJMP    ccen_
