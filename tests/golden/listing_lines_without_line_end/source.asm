#include part.inc
; a comment line longer than one read: the reader hands it over in pieces of 255 characters ...................................................................................................................................................................; and here is the rest of it
        db   1,2,3,4,5,6