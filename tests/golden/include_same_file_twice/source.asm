; the same file included twice in a row is read twice
#include part.inc
#include part.inc
        nop
