; an included file that includes the main file ends the run
        nop
#include back.inc
        nop
