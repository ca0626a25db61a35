// What hopfield prints for the continuous memory: a run, the beta sweep, and the capacity heading,
// for a person (text) or a spreadsheet (CSV); for a program, their records as JSON (json.h). Every function returns the whole text.
#pragma once

#include <string>
#include <vector>

#include "io/cells.h"
#include "experiments/experiments.h"
#include "modern/modern.h"

// A state's rows in grays, each ending in a newline: the ramp ".:-=+*#%@" from -1 (off, light)
// to 1 (on, dark); 0, a hidden cell, is '+'.
std::string DrawGray(std::span<const double> state, std::size_t columns);

std::string ModernRecallText(const hopfield::ModernMemory& memory, const hopfield::PatternFile& file,
                             const hopfield::ModernRun& run, const std::string& start, bool beta_given, int max_steps);

// The sweep; target is the start's own pattern, or the number of patterns where the start is none.
std::string BetaText(const hopfield::PatternFile& file, const std::string& start, int max_steps, std::size_t target,
                     const std::vector<hopfield::BetaPoint>& points);
std::string BetaCsv(const std::vector<hopfield::BetaPoint>& points);

std::string ModernCapacityHeading(const hopfield::CapacityOptions& options, const hopfield::Settings& settings, double beta,
                                  bool beta_given);
