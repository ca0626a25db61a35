// What hopfield prints: each result for a person (text) or a spreadsheet (CSV); for a program,
// its record as JSON (json.h). Every function returns the whole text, so that nothing is written before all is known.
#pragma once

#include <string>
#include <vector>

#include "cells.h"
#include "experiments.h"
#include "network.h"

// The memory as the first line of a report says it: rule, size, dynamics.
std::string Describe(const hopfield::Memory& memory, const hopfield::PatternFile& file);

std::string RecallText(const hopfield::Memory& memory, const hopfield::PatternFile& file, const hopfield::Run& run,
                       const std::string& start);

std::string MapText(const hopfield::Memory& memory, const hopfield::PatternFile& file,
                    const std::vector<hopfield::MapEnd>& ends);

// The experiment's settings, in two lines.
std::string CapacityHeading(const hopfield::CapacityOptions& options, const hopfield::Settings& settings);
// The rows as a table, then the loads to compare them with (none for the modern memory, which
// outgrows every one of them: the table says so).
std::string CapacityText(const hopfield::CapacityOptions& options, const std::vector<hopfield::CapacityRow>& rows,
                         bool modern);
std::string CapacityCsv(const std::vector<hopfield::CapacityRow>& rows);

std::string WeightsText(const hopfield::Memory& memory);
