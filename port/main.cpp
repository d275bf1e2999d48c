// korvax-port: converts an 8051 source of another assembler's dialect to korvax's language.
#include "port/port_options.h"

int main(int argc, char** argv) { return run_port(argc, argv); }
