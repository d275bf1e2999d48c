#include part.inc
later:  nop
