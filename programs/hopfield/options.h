// The command line of hopfield: its subcommands and options, read with CLI11, and their values
// checked and turned into the memory's settings.
#pragma once

#include <cstdint>
#include <string>

#include "experiments.h"
#include "network.h"

enum class Task { recall, map, capacity, weights };
enum class Format { text, json, csv };

struct Command {
    Task task = Task::recall;
    Format format = Format::text;
    hopfield::Settings settings;
    std::string patterns;       // a file, or - for standard input
    std::string start = "-";    // a file, - for standard input, or a stored pattern's name
    std::size_t flips = 0;
    hopfield::CapacityOptions capacity;
};

// Exit statuses, as the manual page lists them.
inline constexpr int kStatusInput = 1;     // a file that cannot be read or is not a pattern file
inline constexpr int kStatusUsage = 2;     // the command line: an unknown option, a bad value
inline constexpr int kStatusTooLarge = 3;  // a memory too large for this machine's memory

struct Parsed {
    Command command;
    int status = -1;     // -1: go on and run; else exit with it (after --help, --version, or an error)
    std::string output;  // what to write on standard output (help, version)
    std::string error;   // the one line for standard error, without "hopfield: "
};

Parsed ParseCommandLine(int argc, const char* const* argv);
