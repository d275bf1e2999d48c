s/^(\w+:)[[:space:]]*USING[^;]*/\1/I
