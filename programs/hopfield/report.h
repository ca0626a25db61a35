// What hopfield prints: each result for a person (text) or a spreadsheet (CSV); for a program,
// its record as JSON (json.h). Every function returns the whole text, so that nothing is written
// before all is known; but a run's states, which may be many, are written as the run makes them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "io/cells.h"
#include "experiments/experiments.h"
#include "memory/memory.h"
#include "tasks.h"

// The memory as the first line of a report says it: rule, size, dynamics.
std::string Describe(const hopfield::Memory& memory, const hopfield::PatternFile& file);

// A discrete run for a person, written as the run makes its states (write takes each piece):
// the memory and the start once they are known, then each step; End gives the lines after the
// last step. Memory does not grow with the steps but for a noisy run's overlaps (P a step), which
// its mean at the end needs, and a number a step: the stored pattern each state is, so that a
// cycle through stored patterns (the sequence rule's) is named at the end.
class RecallTextWriter {
public:
    explicit RecallTextWriter(std::function<void(const std::string&)> write) : write_(std::move(write)) {}
    KeepFor Keep();
    std::string End(const Recalled& recalled) const;
    // The line that ends a report whose run ran out of memory after its first lines; empty before them.
    std::string CutShort() const { return memory_ ? "\ncut short: this machine ran out of memory\n" : ""; }

private:
    bool noisy() const { return memory_->Settings().temperature > 0.0; }
    std::function<void(const std::string&)> write_;
    std::optional<hopfield::Memory> memory_;
    const hopfield::PatternFile* file_ = nullptr;
    std::size_t steps_ = 0;                              // states written
    hopfield::State last_;                                // the last state, to say a step that changes nothing
    std::vector<double> last_overlaps_, overlaps_;        // its overlaps; a noisy run's, step after step
    std::vector<std::uint32_t> stored_;                   // the stored pattern each state is, or kNotStored
    static constexpr std::uint32_t kNotStored = 0xFFFFFFFFu;
};

std::string MapText(const hopfield::Memory& memory, const hopfield::PatternFile& file,
                    const std::vector<hopfield::MapEnd>& ends);

// The experiment's settings, in two lines.
std::string CapacityHeading(const hopfield::CapacityOptions& options, const hopfield::Settings& settings);
// The rows as a table, then the loads to compare them with (none for the modern memory, which
// outgrows every one of them: the table says so; the sequence rule's own, its columns named as
// they count for a cycle).
std::string CapacityText(const hopfield::CapacityOptions& options, const std::vector<hopfield::CapacityRow>& rows,
                         bool modern, bool sequence, bool sparse);
// A rule's own scaling law, where its table has one (the dense rule's): the patterns it says are
// recalled exactly, and the load; empty for the others.
std::string LawReference(const hopfield::CapacityOptions& options, const hopfield::Settings& settings);
// Sparse rows (hopfield::SparseCapacityRows) have columns more, errors and information (and with
// --threshold best each row's threshold), and loads of their own.
// Clipped or thinned weights (rules/transform.h): in words after a rule's name, " (clipped,
// connections 0.5 symmetric)", empty where the weights are as learned; and under a capacity
// table, what was done and the load per connection kept, row by row.
std::string TransformsSaid(const hopfield::Settings& settings);
std::string TransformsText(const hopfield::Settings& settings, const std::vector<hopfield::CapacityRow>& rows);
// The perceptron's rows have two more: the rows learned, and Cover's chance that they can be.
std::string CapacityCsv(const hopfield::CapacityOptions& options, const hopfield::Settings& settings,
                        const std::vector<hopfield::CapacityRow>& rows, bool sparse, bool perceptron);
// The perceptron rule's rows: beside the others' columns the neurons whose row reached the margin
// and Cover's chance that it can, then Gardner's bound at that margin.
std::string PerceptronCapacityText(const hopfield::CapacityOptions& options, const hopfield::Settings& settings,
                                   const std::vector<hopfield::CapacityRow>& rows);

// A Boltzmann machine's learning: what it is and how it learned, then its log-likelihood epoch by
// epoch beside the optimum and the uniform model; the CSV, epoch and log_likelihood.
std::string BoltzmannText(const Command& command, const Trained& trained);
inline constexpr const char* kBoltzmannCsvHeader = "epoch,log_likelihood\n";
std::string BoltzmannCsvRow(std::size_t epoch, std::optional<double> likelihood);
// The stored patterns' overlaps with one another, a row and a column for each, named.
std::string PatternOverlapsText(const Loaded& learned);
// The weight matrix as rows of numbers in columns of one width, each row handed to write as it is made.
void WriteWeightsText(const hopfield::Memory& memory, const std::function<void(const std::string&)>& write);
