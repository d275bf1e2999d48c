source.asm -q -e -d -s
