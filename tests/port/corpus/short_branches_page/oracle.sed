7s/\bCALL\b/acall/I
8s/\bCALL\b/lcall/I
10s/\bJMP\b/ajmp/I
