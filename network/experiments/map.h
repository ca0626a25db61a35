// The state-space map of a small memory: where a run from each of the 2^N states ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "memory/memory.h"

namespace hopfield {

inline constexpr std::size_t kMapMaxNeurons = 24;

// One end that runs from some of the 2^N start states reach.
struct MapEnd {
    State state;          // for a cycle, the state of the cycle that comes first in start order
    End end = End::fixed_point;
    std::size_t cycle = 0;
    std::uint64_t basin = 0;        // how many start states end here
    std::uint64_t example = 0;      // the first start state that does, as a number: bit i is neuron i
};

// Runs from every state of N <= 24 neurons, with sync or async updates; the ends, largest basin
// first (then in the order of their first start state).
std::vector<MapEnd> MapStates(const Memory& memory);
// Start state number k of the map, in the memory's values.
State MapStart(std::uint64_t k, std::size_t neurons, Values values);

}  // namespace hopfield
