// What hopfield prints of the phase diagram: a table and a map of characters for a person, CSV for
// a spreadsheet (for a program, its record as JSON: json.h). Every function returns the whole text.
#pragma once

#include <string>
#include <vector>

#include "memory/memory.h"
#include "experiments/phase.h"

std::string PhaseText(const hopfield::PhaseOptions& options, const hopfield::Settings& settings,
                      const std::vector<hopfield::PhasePoint>& points);
std::string PhaseCsv(const std::vector<hopfield::PhasePoint>& points);
