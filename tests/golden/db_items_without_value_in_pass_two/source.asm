; db items that still have no value in pass 2: beside an unclosed string, and a blank item
        db    never_defined,"abc
        db    later,"abc
        db    1, ,2
later:  nop
