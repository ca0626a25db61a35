// Random choices defined to the bit, so that a seed gives the same run on every platform: PCG32
// (pcg-cpp) and sampling methods written out here, never the standard library's distributions,
// which differ between implementations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <pcg_random.hpp>

namespace hopfield {

class Generator {
public:
    // A seed, and a stream: generators of one seed on different streams are independent.
    explicit Generator(std::uint64_t seed, std::uint64_t stream = 0) : pcg_(seed, stream) {}

    std::uint32_t Next() { return pcg_(); }
    // Uniform in [0, bound), by pcg-cpp's rejection of the low values that would bias it.
    std::uint32_t Below(std::uint32_t bound) { return pcg_(bound); }
    // Uniform in [0, 1): 53 bits, the high 27 of one draw and the high 26 of the next.
    double Uniform()
    {
        const std::uint64_t high = Next() >> 5, low = Next() >> 6;
        return static_cast<double>(high << 26 | low) * 0x1p-53;
    }
    // count distinct indices of [0, n), in the order drawn: the first count places of a
    // Fisher-Yates shuffle of 0..n-1.
    std::vector<std::uint32_t> Choose(std::size_t count, std::size_t n);
    // A random order of 0..n-1, a whole Fisher-Yates shuffle, written into order.
    void Shuffle(std::span<std::uint32_t> order);
    // A pattern of n cells, each -1 or +1 with probability 1/2: cell i is bit i % 32 of draw i / 32.
    std::vector<std::int8_t> Pattern(std::size_t n);
    // A pattern of n cells, each +1 (on) with probability activity, else -1: at 1/2 the pattern
    // above; otherwise cell i is on where draw i is below activity 2^32, rounded.
    std::vector<std::int8_t> Pattern(std::size_t n, double activity);

private:
    pcg32 pcg_;
};

// The stream of trial t of a capacity row of count patterns: its patterns, then its starts' flips
// and its runs' draws. Any trial of any row can so be run on its own (on another core, or another
// machine) and give the same numbers.
inline Generator TrialStream(std::uint64_t seed, std::size_t count, std::size_t t)
{
    return Generator(seed, (std::uint64_t{count} << 20) + t);
}

}  // namespace hopfield
