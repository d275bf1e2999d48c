s/\bda\b/l_da/g
s/\?loop/l_loop/g
s/\binc\b/v_inc/g
s/\breset\b/l_reset/g
s/^mod:/l_mod:/
