// The order of the whole run, from the command line to the exit status.
#pragma once

// Runs one assembly as the command line asks and returns the exit status: the
// error count saturated at 255, or 1 for the usage text and start-up failures.
// Fatal errors end the program through end_program instead of returning.
int run_assembler(int argc, char** argv);

// Puts every global of the program back to its start state, so that one
// process can run several assemblies (the fuzz target does).
void reset_program_state();
