s/\bJMP([[:space:]]+)([^@[:space:]])/sjmp\1\2/I
s/\bCALL\b/acall/I
