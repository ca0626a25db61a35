// What the tasks' own files share (tasks.cpp, read.cpp, starts.cpp, experiments.cpp); not part of
// tasks.h's API.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/random.h"
#include "tasks.h"

// The program itself, its libraries and its threads' stacks, as measured before it reads anything.
inline constexpr double kProgramBytes = 5.0 * 1048576.0;

// read.cpp
// Why values given by a program are no pattern's (what names them in the message); empty if they are.
std::string CheckValues(std::span<const double> values, const std::string& what);
// The bytes of a file, or of standard input for "-".
std::optional<std::string> ReadAll(const std::string& path, std::string& error);
// The same, after a prompt for standard input when a person is there to type.
std::optional<std::string> ReadOne(const std::string& path, std::string& error);
// The patterns of one file's bytes: Netpbm images, or a .cells file.
std::optional<Loaded> ReadPatternBytes(const std::string& bytes, const std::string& path, std::string& error);

// tasks.cpp
// A machine fault: what needs bytes, and that this machine cannot give them (exit status 3).
Failure TooLarge(const std::string& what, double bytes);
// The modern memory's beta: the command's, or the default for this many neurons.
double BetaOf(const Command& command, std::size_t neurons);
// The patterns one after another, as the continuous memory keeps them.
hopfield::Reals Joined(const Loaded& loaded);
// The learned patterns a task runs on: given where it was learned by the command's rule, else
// given's patterns or the command's files learned now.
Learned Learn(const Command& command, const Learned& given, const ProgressReport& progress, Failure& failure);

// starts.cpp
// The start state of a discrete memory and the words that say what it is: the sign of each value,
// flipped and hidden as the command says.
std::optional<hopfield::State> Start(const Command& command, const Loaded& loaded, hopfield::Generator& generator,
                                     std::string& said, Failure& failure);
// The neurons a run holds (--clamp; 1 held) and the words that say which; empty for none. A
// clamp that holds every cell, or a file that is not the memory's size, is a failure.
std::optional<std::vector<std::uint8_t>> Clamped(const Command& command, const Loaded& loaded, std::string& said, Failure& failure);
// The start of the continuous memory: flipped cells change sign, hidden cells are 0.
std::optional<hopfield::Reals> ModernStart(const Command& command, const Loaded& loaded, std::string& said, Failure& failure);
