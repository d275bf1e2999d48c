s/\bAR0\b/08h/
s/\bAR7\b/0Fh/
s/\bAR2\b/02h/
s/ACC\.BITNUM/ACC.3/
s/FLAGS\.2/0Ah/
