// A task of hopfield and its options, typed: what the command line says, or the Python module's
// keywords. Every task of tasks.h runs from one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "boltzmann/boltzmann.h"
#include "experiments/experiments.h"
#include "modern/modern.h"
#include "memory/memory.h"
#include "experiments/phase.h"

enum class Task { recall, map, capacity, weights, beta, phase, boltzmann };
enum class Side { none, top, bottom, left, right };
enum class Format { text, json, csv };

struct Command {
    Task task = Task::recall;
    Format format = Format::text;
    hopfield::Settings settings;
    std::vector<std::string> patterns;  // files, or - for standard input, learned in this order
    std::vector<std::string> order;     // the sequence rule's cycle by the patterns' names; empty: the files' order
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
    double flip_fraction = -1.0;       // the start's cells flipped as a fraction of them, in place of flips, when 0 or more
    std::vector<std::uint8_t> clamp_cells;  // the neurons held (1) during a run, in place of clamp and clamp_file, when not empty
    // The neurons a run holds at their start values: those on this side, clamp_fraction of the
    // rows or columns, or those on in a pattern file of the memory's size; none unless given.
    Side clamp = Side::none;
    double clamp_fraction = 0.0;
    std::string clamp_file;
    double redraw = 0.0;  // each cell of the start drawn afresh (on or off, even odds) with this probability
    bool pattern_overlaps = false;  // weights: the stored patterns' overlaps with one another, in place of W
    // The Boltzmann machine: its hidden units, its plan of connections (boltzmann/boltzmann.h), how
    // it learns.
    std::size_t hidden = 0;
    std::size_t samples = 0;  // states of the learned machine's Gibbs chain to give, one a sweep
    std::string connect = "all";
    hopfield::BoltzmannOptions boltzmann;
};

// Exit statuses, as the manual page lists them.
inline constexpr int kStatusInput = 1;     // a file that cannot be read or is not a pattern file
inline constexpr int kStatusUsage = 2;     // the command line: an unknown option, a bad value
inline constexpr int kStatusTooLarge = 3;  // a memory too large for this machine's memory


// The options, typed: the one place that says what each takes, its bounds and the line that says
// a value is wrong, for the command line and the Python module alike. Options are named as the
// command line spells them, without "--" ("max-steps"); every message too ("--max-steps: ..."),
// which KeywordSpelling turns into a Python keyword's ("max_steps: ...").

// How the command line's text is read: a whole number in digits alone; a plain decimal, digits and
// at most one point (at most 15 digits, no exponent), read to the nearest double on every platform.
bool WholeNumber(const std::string& text, std::uint64_t& value);
bool PlainDecimal(const std::string& text, double& value);

// What an option takes.
enum class Takes { whole, decimal, word, whole_or_fraction, flag, unknown };
Takes OptionTakes(const std::string& option);

// Sets an option of the command's task from the command line's text ("100", "0.5", "sync", and the
// ranges: --count FROM:TO[:STEP], phase's --load and --temperature as a decimal or FROM:TO[:STEP]
// of them, the sweep's --beta FROM:TO[:FACTOR]); the one line that says why not where the text is
// no value of the option, else empty.
std::string SetOptionText(Command& command, const std::string& option, const std::string& text);
// Sets an option from a program's value of the kind OptionTakes says (a word for a word option,
// a real or a whole number for a decimal one, a real from 0 to 1 for a fraction of the cells
// flipped); shown is the value as the program writes it.
std::string SetOption(Command& command, const std::string& option, std::uint64_t value, const std::string& shown);
std::string SetOption(Command& command, const std::string& option, double value, const std::string& shown);
std::string SetOption(Command& command, const std::string& option, const std::string& value, const std::string& shown);
// Sets a flag option (--clip) on or off.
std::string SetFlag(Command& command, const std::string& option, bool value);

// The values a program gives one by one where the command line writes FROM:TO[:STEP]: the
// capacity's pattern counts, the beta sweep's betas, and the phase diagram's loads and temperatures.
std::string SetCounts(Command& command, const std::vector<std::uint64_t>& counts, const std::vector<std::string>& shown);
std::string SetBetas(Command& command, const std::vector<double>& betas, const std::vector<std::string>& shown);
std::string SetLoads(Command& command, const std::vector<double>& loads, const std::vector<std::string>& shown);
std::string SetTemperatures(Command& command, const std::vector<double>& temperatures, const std::vector<std::string>& shown);

// What the options given say against each other (the modern rule's, the phase diagram's, map's):
// given tells whether an option was given. Empty where they agree; then the defaults that hang on
// another option are set (the covariance rule's 0/1 states).
std::string CheckOptions(Command& command, const std::function<bool(const std::string& option)>& given);

// The name a mistyped word most likely meant: the nearest within a typo or two, else the one name
// that it begins or that has a part it begins; "" where none is that near.
std::string Nearest(const std::string& typed, const std::vector<std::string>& names);

// A message with every option named as a Python keyword: "--max-steps" as "max_steps".
std::string KeywordSpelling(const std::string& message);
