# The Intel-style originals of the corpus in as31's dialect, for the byte
# comparison: directives with a dot, definitions as .equ or .flag, "$" as
# "*", LOW and HIGH as & and >>, MOD as %, AR0-AR7 as 0-7 (bank 0), the generic CALL and JMP long,
# names that are words of as31 (skip, end, byte, word, flag) with a "_" after
# them, and the lines as31 has no use for left out. Run with sed -E in the C
# locale (the sources' bytes are not all UTF-8).
/^[^;"]*\/\*/ { :more; /\*\//! { N; b more }; s/\/\*.*\*\/// }
s|^([^;"/]*(/[^/;"][^;"/]*)*)//.*$|\1|
/^[[:space:]]*END\b/I,$d
/^[[:space:]]*\$/d
/^[[:space:]]*(NAME|USING)\b/Id
/^[[:space:]]*CSEG[[:space:]]*(;.*)?$/Id
/['"]/!s/(^|[^.[:alnum:]_])(skip|end|byte|word|flag)\b/\1\2_/Ig
s/^[[:space:]]*(\w+)[[:space:]]+(EQU|BIT)[[:space:]]+(\w+\.[0-7])[[:space:]]*(;.*)?$/.flag \1, \3 \4/I
s/^[[:space:]]*(\w+)[[:space:]]+(EQU|DATA|IDATA|XDATA|CODE)[[:space:]]+([^;]*)/.equ \1, \3/I
s/^[[:space:]]*(\w+)[[:space:]]+BIT[[:space:]]+([^;]*\.[^;]*)/.flag \1, \2/I
s/^[[:space:]]*(\w+)[[:space:]]+BIT[[:space:]]+([^;]*)/.equ \1, \2/I
s/[[:space:]]MOD[[:space:]]/ % /Ig
s/\bAR([0-7])\b/\1/g
s/\bCSEG[[:space:]]+AT\b/.org/I
s/^([[:space:]]*(\w+:)?[[:space:]]*)(ORG|DB|DW)\b/\1.\3/I
s/^([[:space:]]*(\w+:)?[[:space:]]*)\.?DS\b/\1.skip/I
s/\bCALL\b/lcall/I
s/\bJMP([[:space:]]+)([^@[:space:]])/ljmp\1\2/I
s/\bLOW[[:space:]]+(\w+)/(\1 \& 0xff)/Ig
s/\bHIGH[[:space:]]+(\w+)/((\1 >> 8) \& 0xff)/Ig
s/\bLOW[[:space:]]*\(/0xff \& (/Ig
s/\bHIGH[[:space:]]*\(([^()]*)\)/(((\1) >> 8) \& 0xff)/Ig
s/\b([0-7]+)q\b/\1o/Ig
s/@[[:space:]]*(\w+)[[:space:]]*\+[[:space:]]*(\w+)/@\1+\2/g
s/\$/*/g
