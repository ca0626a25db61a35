// The command line of hopfield: its subcommands and options, read with CLI11, and their values
// checked and turned into the memory's settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "experiments.h"
#include "modern.h"
#include "network.h"
#include "phase.h"

enum class Task { recall, map, capacity, weights, beta, phase };
enum class Side { none, top, bottom, left, right };
enum class Format { text, json, csv };

struct Command {
    Task task = Task::recall;
    Format format = Format::text;
    hopfield::Settings settings;
    std::vector<std::string> patterns;  // files, or - for standard input, learned in this order
    std::string start = "-";    // a file, - for standard input, or a stored pattern's name
    std::size_t flips = 0;
    Side hide = Side::none;     // the start's cells on this side, hide_fraction of its rows or columns,
    double hide_fraction = 0.0; // are hidden: 0 for the modern rule, off for the others
    bool modern = false;        // the continuous memory (settings.rule is then unused)
    double beta = 0.0;          // its inverse temperature; 0 for the default, 1/sqrt(N)
    double beta_to = 0.0, beta_factor = 2.0;  // the sweep: beta from beta to beta_to, times beta_factor
    hopfield::CapacityOptions capacity;
    hopfield::PhaseOptions phase;
    // Given by a program (the Python module) in place of what the command line can say:
    hopfield::Reals start_values;      // the start as values, in place of start, when not empty
    hopfield::Reals betas;             // the sweep's values one by one, in place of the ladder
    std::vector<std::size_t> counts;   // capacity's pattern counts one by one, in place of FROM:TO:STEP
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
