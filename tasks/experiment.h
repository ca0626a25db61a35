// The experiments over many memories of random patterns (the capacity experiment's pattern counts,
// the phase diagram's loads), as the command, the module and a cluster's tasks all run them: each
// experiment's rows, its checks, each row's bytes and work, how a row splits into parts of its
// trials, what a part gives back and the record the parts make. An experiment is one file
// (tasks/capacity.cpp, tasks/phase.cpp) and one line in experiment.cpp's table.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "record.h"
#include "tasks.h"

// A share of an experiment's rows: row number row, whole (trials 0), or its trials first .. first
// + trials - 1.
struct Part {
    std::size_t row = 0, first = 0, trials = 0;
};
// What a part gives back: plain numbers, which cross to another process and back as they are.
using PartNumbers = std::vector<double>;

struct Experiment {
    Task task;
    const char* name;      // the subcommand, the module's call, the cluster's tasks: "capacity"
    const char* row_word;  // what a row is in the progress bar: "count"
    // Why the command cannot run (its settings; with memory, this machine's memory); true if it can.
    bool (*check)(const Command& command, Failure& failure, bool memory);
    std::size_t (*rows)(const Command& command);
    // A row's trials, whether they can run apart (in parts that Gather adds up as the row does),
    // and how many a machine's cores run at once.
    std::size_t (*trials)(const Command& command);
    bool (*splits)(const Command& command);
    std::size_t (*unit)(const Command& command);
    // A row's work, roughly: the multiply-adds of one pass of every run over the weights (or the
    // patterns), what sizes the tasks that share it.
    double (*work)(const Command& command, std::size_t row);
    // Bytes a part holds at the most, with the cores this thread may use (OneCoreScope).
    double (*bytes)(const Command& command, const Part& part);
    // How a message names a part: "the row of 800 patterns (trials 4 to 7)".
    std::string (*named)(const Command& command, const Part& part);
    // A part's numbers.
    PartNumbers (*run)(const Command& command, const Part& part);
    // The record of every row, from each row's parts in trial order (one part, whole, for a row
    // that did not split).
    tasks::Record (*gather)(const Command& command, const std::vector<std::vector<std::pair<Part, PartNumbers>>>& rows);
};

// The experiment of a task (capacity or phase), or nothing.
const Experiment* ExperimentOf(Task task);
const Experiment* ExperimentNamed(const std::string& name);

// The whole experiment on this machine, row after row, progress told row by row: its record.
std::optional<tasks::Record> RunExperiment(const Experiment& experiment, const Command& command, const ProgressReport& progress,
                                           Failure& failure);
