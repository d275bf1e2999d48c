/^#include/d
