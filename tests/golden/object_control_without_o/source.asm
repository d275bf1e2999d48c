; #object without -o: no object file is open, so no record is written anywhere
        #object
        db    1,2
