// What hopfield does once its command line is read: read the pattern files, learn them, run the
// task, and make its whole report. The command hands the tasks files by name; the Python module
// hands them patterns of a program's own, as values.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cells.h"
#include "modern.h"
#include "network.h"
#include "options.h"

// Why a task gave no report: the exit status (options.h) and the one line that says why.
struct Failure {
    int status = 0;
    std::string message;
};

// Patterns as read or given, and the memory learned from them.
struct Loaded {
    hopfield::PatternFile file;              // names, size, and each pattern's signs (0 counts as off)
    std::vector<hopfield::Reals> values;     // each pattern's values as read: images keep their grays
    std::optional<hopfield::Memory> memory;  // the discrete rules' memory, once learned
    std::optional<hopfield::ModernMemory> modern;  // the modern memory's prepared patterns, once learned
};

// Told before each part of a long task: how many parts are done, of how many, and a line that says
// so; once more at the end with an empty line.
using ProgressReport = std::function<void(std::size_t done, std::size_t total, const std::string& line)>;

// The patterns of one file, or of standard input for "-".
std::optional<Loaded> ReadPatternFile(const std::string& path, Failure& failure);
// The patterns of every --patterns file, in the order given; all of one size.
std::optional<Loaded> ReadPatternFiles(const Command& command, const Loaded* given, Failure& failure);
// Patterns given as values: values.size() / (rows * columns) patterns of values in [-1, 1], one
// after another, each named by names (one name each, every name its own and not empty).
std::optional<Loaded> GivenPatterns(const std::vector<double>& values, std::vector<std::string> names,
                                    std::size_t rows, std::size_t columns, Failure& failure);

// The patterns learned as the command says (its rule and degree; for the modern rule, its beta):
// given to RunTask, every task of that rule runs on them without learning again. Learning by a
// rule that learns pattern by pattern (storkey) tells progress as it goes.
std::optional<Loaded> LearnPatterns(const Command& command, Loaded loaded, const ProgressReport& progress, Failure& failure);

// The report of the command's task: on the given patterns, or where given is null on those of the
// command's files. Nothing when it fails (failure says why) or when a stop was asked for.
std::optional<std::string> RunTask(const Command& command, const Loaded* given, const ProgressReport& progress,
                                   Failure& failure);
