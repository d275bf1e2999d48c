# The Intel-style originals of the corpus in as31's dialect, for the byte
# comparison: directives with a dot, definitions as .equ or .flag, "$" as
# "*", LOW and HIGH as & and /, the generic CALL and JMP long, and the lines
# as31 has no use for left out. Run with sed -E.
/^[^;"]*\/\*/ { :more; /\*\//! { N; b more }; s/\/\*.*\*\/// }
s|^([^;"]*)//.*$|\1|
/^[[:space:]]*END\b/I,$d
/^[[:space:]]*\$/d
/^[[:space:]]*(NAME|USING)\b/Id
s/^(\w+)[[:space:]]+(EQU|DATA|IDATA|XDATA|CODE)[[:space:]]+([^;]*)/.equ \1, \3/I
s/^(\w+)[[:space:]]+BIT[[:space:]]+([^;]*\.[^;]*)/.flag \1, \2/I
s/^(\w+)[[:space:]]+BIT[[:space:]]+([^;]*)/.equ \1, \2/I
s/\bCSEG[[:space:]]+AT\b/.org/I
s/^([[:space:]]*(\w+:)?[[:space:]]*)(ORG|DB|DW)\b/\1.\3/I
s/^([[:space:]]*(\w+:)?[[:space:]]*)\.?DS\b/\1.skip/I
s/\bCALL\b/lcall/I
s/\bJMP([[:space:]]+)([^@[:space:]])/ljmp\1\2/I
s/\bLOW[[:space:]]+(\w+)/(\1 \& 0xff)/Ig
s/\bHIGH[[:space:]]+(\w+)/(\1 \/ 256)/Ig
s/\bLOW[[:space:]]*\(/0xff \& (/Ig
s/\bHIGH[[:space:]]*\(([^()]*)\)/((\1) \/ 256)/Ig
s/\b([0-7]+)q\b/\1o/Ig
s/@[[:space:]]*(\w+)[[:space:]]*\+[[:space:]]*(\w+)/@\1+\2/g
s/\$/*/g
