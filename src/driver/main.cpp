// The korvax command: one assembly as the command line asks; the exit status
// is the number of errors found (at most 255).
#include "driver/console.h"
#include "driver/run.h"

int main(int argc, char** argv) { end_program(run_assembler(argc, argv)); }
