; an included file that includes itself ends the run
        nop
#include self.inc
        nop
