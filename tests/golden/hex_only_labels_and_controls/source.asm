; labels and controls hold no code: the display copy of the object file is only the end record
start:
        #case
        org   10h
Loop
        #nocase
done:
