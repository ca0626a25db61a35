/*
 * Runs the command's task and turns its result into the report, one function for each task, with
 * RunTask at the end choosing among them. Each passes a missing result on as nothing, and
 * otherwise builds JSON, CSV or text from it. Output takes two ways: the returned string, and
 * write, which recall, weights and the Boltzmann CSV use for pieces sent before the function
 * returns. An empty string is therefore a success whose report has already gone out, while nothing
 * means failure.
 */
#include "run.h"

#include <cstdio>
#include <new>

#include "json.h"
#include "modern_report.h"
#include "phase_report.h"
#include "records.h"
#include "report.h"

namespace {

bool Json(const Command& command) { return command.format == Format::json; }

std::optional<std::string> RunRecall(const Command& command, const ProgressReport& progress, Failure& failure, const Write& write)
{
    if (command.modern) {
        const auto recalled = RecallModern(command, nullptr, progress, failure);
        if (!recalled) return std::nullopt;
        if (Json(command)) return JsonText(ModernRecallRecord(*recalled));
        return ModernRecallText(*recalled->memory, recalled->learned->file, recalled->run, recalled->said, command.beta > 0.0,
                                command.settings.max_steps);
    }
    // The states are written as they are made, so that a long run is never held whole; every
    // fault of the input is found before the first of them. A run that outgrows memory after them
    // ends what it wrote so that it still reads as a whole (exit status 3 all the same).
    const auto streamed = [&](auto& writer) -> std::optional<std::string> {
        // Generic because the JSON and text writers are separate types that offer the same Keep,
        // End and CutShort. End needs the finished result, so it comes only after Recall has
        // returned.
        try {
            const auto recalled = Recall(command, nullptr, progress, failure, writer.Keep());
            if (!recalled) return std::nullopt;
            return writer.End(*recalled);
        } catch (const std::bad_alloc&) {
            // For text, CutShort is empty until the memory is known, so a run that fails before
            // its first lines writes nothing here. The exception goes on to the caller either way.
            if (const std::string end = writer.CutShort(); !end.empty()) write(end);
            throw;
        }
    };
    if (Json(command)) {
        RecallJsonWriter writer(write);
        return streamed(writer);
    }
    RecallTextWriter writer(write);
    return streamed(writer);
}

std::optional<std::string> RunMap(const Command& command, const ProgressReport& progress, Failure& failure)
{
    const auto mapped = Map(command, nullptr, progress, failure);
    if (!mapped) return std::nullopt;
    return Json(command) ? JsonText(MapRecord(*mapped)) : MapText(mapped->memory, mapped->learned->file, mapped->ends);
}

std::optional<std::string> RunBeta(const Command& command, const ProgressReport& progress, Failure& failure)
{
    const auto swept = SweepBeta(command, nullptr, progress, failure);
    if (!swept) return std::nullopt;
    // The text case only leaves the switch, for the return below it; capacity, phase and Boltzmann
    // are laid out the same way.
    switch (command.format) {
    case Format::json: return JsonText(BetaRecord(*swept));
    case Format::csv: return BetaCsv(swept->points);
    case Format::text: break;
    }
    return BetaText(swept->learned->file, swept->said, command.settings.max_steps, swept->target, swept->points);
}

// A matrix of N by N values is written a row at a time, never held whole as text.
std::optional<std::string> RunWeights(const Command& command, const ProgressReport& progress, Failure& failure, const Write& write)
{
    const Learned learned = Weights(command, nullptr, progress, failure);
    if (!learned) return std::nullopt;
    if (command.pattern_overlaps) return Json(command) ? JsonText(PatternOverlapsRecord(*learned)) : PatternOverlapsText(*learned);
    if (Json(command)) WriteWeightsJson(*learned, write);
    else WriteWeightsText(*learned->memory, write);
    // Success with nothing left to add; std::nullopt here would tell the caller that the task
    // failed.
    return std::string();
}

std::optional<std::string> RunCapacity(const Command& command, const ProgressReport& progress, Failure& failure)
{
    const auto measured = Capacity(command, progress, failure);
    if (!measured) return std::nullopt;
    const hopfield::CapacityOptions& options = command.capacity;
    // Both flags are false for the modern memory, whatever settings.rule holds, because the test
    // for modern comes first and ends the expression.
    const bool sparse = !command.modern && hopfield::SparseCapacityRows(options, command.settings);
    const bool perceptron = !command.modern && command.settings.rule == hopfield::Rule::perceptron;
    switch (command.format) {
    case Format::json: return JsonText(CapacityRecord(command, *measured));
    case Format::csv: return CapacityCsv(options, command.settings, measured->rows, sparse, perceptron);
    case Format::text: break;
    }
    // Tested before the general table, so a perceptron's text report takes its own table even when
    // sparse is true; the CSV instead gets both flags.
    if (perceptron)
        return CapacityHeading(options, command.settings) + PerceptronCapacityText(options, command.settings, measured->rows) +
               TransformsText(command.settings, measured->rows);
    // For the modern memory the heading is its own and the last operand is an empty string, so
    // neither the scaling law nor the transforms are asked for.
    return (command.modern ? ModernCapacityHeading(options, command.settings, measured->beta, command.beta > 0.0)
                           : CapacityHeading(options, command.settings)) +
           CapacityText(options, measured->rows, command.modern, !command.modern && command.settings.rule == hopfield::Rule::sequence,
                        sparse) +
           (command.modern ? "" : LawReference(options, command.settings) + TransformsText(command.settings, measured->rows));
}

std::optional<std::string> RunPhase(const Command& command, const ProgressReport& progress, Failure& failure)
{
    const auto points = Phase(command, progress, failure);
    if (!points) return std::nullopt;
    switch (command.format) {
    case Format::json: return JsonText(PhaseRecord(command, *points));
    case Format::csv: return PhaseCsv(*points);
    case Format::text: break;
    }
    return PhaseText(command.phase, command.settings, *points);
}

std::optional<std::string> RunBoltzmann(const Command& command, const ProgressReport& progress, Failure& failure, const Write& write)
{
    // The CSV learning curve is written epoch by epoch, as it is learned (the lab draws it growing
    // from these lines); its header with the first, once every check has passed.
    EpochDone each;
    // For JSON and text, each stays an empty std::function, and the report is made from trained at
    // the end.
    if (command.format == Format::csv)
        each = [&write](std::size_t epoch, std::optional<double> likelihood) {
            // Epoch 1 writes the header and its own row in one piece, epoch 2 and later a row
            // alone, which relies on epochs counted from 1.
            write((epoch == 1 ? std::string(kBoltzmannCsvHeader) : std::string()) + BoltzmannCsvRow(epoch, likelihood));
            std::fflush(stdout);  // each epoch's line as it is learned, not when stdio's buffer fills
        };
    const auto trained = TrainBoltzmann(command, progress, failure, each);
    if (!trained) return std::nullopt;
    switch (command.format) {
    case Format::json: return JsonText(BoltzmannRecord(command, *trained));
    case Format::csv: return std::string();
    case Format::text: break;
    }
    return BoltzmannText(command, *trained);
}

}  // namespace

std::optional<std::string> RunTask(const Command& command, const ProgressReport& progress, Failure& failure, const Write& write)
{
    // There is no default, so a compiler that checks switches over an enum can point out a task
    // added without a case. The return below serves only a value that no case names.
    switch (command.task) {
    case Task::recall: return RunRecall(command, progress, failure, write);
    case Task::map: return RunMap(command, progress, failure);
    case Task::capacity: return RunCapacity(command, progress, failure);
    case Task::weights: return RunWeights(command, progress, failure, write);
    case Task::beta: return RunBeta(command, progress, failure);
    case Task::phase: return RunPhase(command, progress, failure);
    case Task::boltzmann: return RunBoltzmann(command, progress, failure, write);
    }
    return std::nullopt;
}
