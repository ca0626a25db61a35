// Random patterns for the network's tests, drawn as the capacity experiment draws them: count
// patterns of n cells from Generator(seed, stream), each cell on with probability activity.
#pragma once

#include <cstdint>
#include <vector>

#include "base/random.h"

inline std::vector<std::vector<std::int8_t>> RandomPatterns(std::size_t count, std::size_t n, std::uint64_t seed,
                                                            std::uint64_t stream, double activity = 0.5)
{
    hopfield::Generator generator(seed, stream);
    std::vector<std::vector<std::int8_t>> patterns;
    for (std::size_t mu = 0; mu < count; ++mu) patterns.push_back(generator.Pattern(n, activity));
    return patterns;
}
