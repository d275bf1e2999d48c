; Runs into the undefined opcode A5h after a call.
            org  0
            lcall helper
            db   0A5h
helper:     ret
