; the STC89C52RC chosen by its C header
#include <STC89C5xRC.H>
        ORG     0
        CLR     P4.3
        SETB    EX3
        MOV     WDT_CONTR,#35H
        MOV     ISP_CONTR,#81H
        END
