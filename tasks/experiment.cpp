// The table of experiments: one line an experiment, each defined in its own file.
#include "experiment.h"

#include <algorithm>

#include "base/parallel.h"
#include "internal.h"

// Looks experiments up by task or by name in one table, and runs them through the function
// pointers each entry carries. RunExperiment calls check first, then rows, then run once for each
// row, and hands the collected numbers to gather. BytesNeeded walks the same rows but only asks
// their size.
extern const Experiment kCapacityExperiment, kPhaseExperiment;

namespace {

const Experiment* const kExperiments[] = {
    &kCapacityExperiment,  // capacity.cpp
    &kPhaseExperiment,     // phase.cpp
};

}  // namespace

const Experiment* ExperimentOf(Task task)
{
    for (const Experiment* experiment : kExperiments)
        if (experiment->task == task) return experiment;
    return nullptr;
}

const Experiment* ExperimentNamed(const std::string& name)
{
    for (const Experiment* experiment : kExperiments)
        if (name == experiment->name) return experiment;
    return nullptr;
}

// A task with no table entry, such as recall, gets kProgramBytes alone, which is also the least
// any experiment reports.
double BytesNeeded(const Command& command)
{
    // The largest row's: they run one after another.
    double most = kProgramBytes;
    if (const Experiment* experiment = ExperimentOf(command.task))
        for (std::size_t row = 0; row < experiment->rows(command); ++row) most = std::max(most, experiment->bytes(command, Part{row, 0, 0}));
    return most;
}

std::optional<tasks::Record> RunExperiment(const Experiment& experiment, const Command& command, const ProgressReport& progress,
                                           Failure& failure)
{
    if (!experiment.check(command, failure, true)) return std::nullopt;
    const std::size_t rows = experiment.rows(command);
    // One whole part a row here, in the nested shape gather also takes for split rows.
    std::vector<std::vector<std::pair<Part, PartNumbers>>> done(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        progress(row, rows, std::string(experiment.name) + ": " + experiment.row_word + " " + std::to_string(row + 1) + " of " + std::to_string(rows));
        const Part whole{row, 0, 0};
        done[row].emplace_back(whole, experiment.run(command, whole));
        // Tested after run, so a stop during the last row also discards everything and gather
        // never sees an interrupted row; failure is left untouched here.
        if (hopfield::StopRequested()) return std::nullopt;
    }
    progress(rows, rows, {});
    return experiment.gather(command, done);
}
