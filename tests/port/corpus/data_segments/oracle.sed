s/\bFLAG\b/FLG/g
s/^[[:space:]]*(DSEG|ISEG|XSEG|BSEG)[[:space:]]+AT[[:space:]]+/        .org /
s/\bDBIT\b/DS/
/^[[:space:]]*CSEG[[:space:]]*$/d
