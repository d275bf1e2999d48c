; Calls itself until the stack runs away.
            org  0
            mov  sp,#60h
deeper:     lcall deeper
