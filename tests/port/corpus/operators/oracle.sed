s/\bSHL\b/<</
s/\bSHR\b/>>/
s/NOT MASK/(0FFH-MASK)/
s/MASK XOR 0FFH/(0FFH-MASK)/
s/\bMOD\b/%/
s/\bAND\b/\&/
s/\bOR\b/|/
