s/\bCALL\b/acall/I
s/\bJMP([[:space:]]+)(loop|\$)/sjmp\1\2/I
s/\bJMP([[:space:]]+)([^@[:space:]])/ajmp\1\2/I
