// The command line of korvax-port: options, the input and the optional output.
#pragma once
#include <string>

#include "port/converter.h"

struct PortCommand {
  PortOptions options;
  std::string input;
  std::string output;  // empty: standard output
  std::string folder;  // -d: the output folder of a whole program
  bool help = false;
  bool version = false;
};

enum PortStatus : int {
  PORT_OK = 0,       // converted completely
  PORT_REFUSED = 1,  // lines refused: nothing written (or written marked)
  PORT_USAGE = 2,    // bad command line, unreadable input, unwritable output
};

// PORT_OK and the command filled in, or PORT_USAGE and `message` set.
[[nodiscard]] int parse_port_command(int argc, char** argv, PortCommand& command, std::string& message);

extern const char* const PORT_USAGE_TEXT;

// The whole program: reads, converts, reports on `errors`, writes. Returns the exit status.
int run_port(int argc, char** argv);
