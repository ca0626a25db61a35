// The command line of hopfield: its subcommands and options, read with CLI11, and their values
// checked and turned into the memory's settings.
#pragma once

#include <string>

#include "command.h"

struct Parsed {
    Command command;
    int status = -1;     // -1: go on and run; else exit with it (after --help, --version, or an error)
    std::string output;  // what to write on standard output (help, version)
    std::string error;   // the one line for standard error, without "hopfield: "
};

Parsed ParseCommandLine(int argc, const char* const* argv);
