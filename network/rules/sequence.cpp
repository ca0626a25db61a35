#include "rules/sequence.h"

#include "base/parallel.h"

namespace hopfield {

SequenceTables LearnSequence(const std::vector<State>& patterns, std::size_t neurons)
{
    const std::size_t p = patterns.size();
    SequenceTables tables;
    tables.next_by_neuron.resize(neurons * p);
    tables.self.assign(neurons, 0);
    for (std::size_t mu = 0; mu < p; ++mu) {
        const State& now = patterns[mu];
        const State& next = patterns[(mu + 1) % p];
        for (std::size_t i = 0; i < neurons; ++i) {
            tables.next_by_neuron[i * p + mu] = next[i];
            tables.self[i] += next[i] * now[i];
        }
    }
    return tables;
}

std::int64_t SequenceNetInput(const SequenceTables& tables, std::size_t i, std::span<const std::int64_t> overlaps, Cell s)
{
    const std::size_t p = overlaps.size();
    const Cell* next = &tables.next_by_neuron[i * p];
    std::int64_t h = -static_cast<std::int64_t>(tables.self[i]) * s;
    for (std::size_t mu = 0; mu < p; ++mu) h += next[mu] * overlaps[mu];
    return h;
}

void SequenceWeights(const std::vector<State>& patterns, std::size_t neurons, std::span<double> w)
{
    const std::size_t p = patterns.size();
    ParallelFor(neurons, [&](std::size_t i) {
        double* row = &w[i * neurons];
        for (std::size_t j = 0; j < neurons; ++j) row[j] = 0.0;
        for (std::size_t mu = 0; mu < p; ++mu) {
            const Cell after = patterns[(mu + 1) % p][i];
            const State& now = patterns[mu];
            for (std::size_t j = 0; j < neurons; ++j) row[j] += after * now[j];
        }
        row[i] = 0.0;
    });
}

}  // namespace hopfield
