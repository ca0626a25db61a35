/*
 * Turns the generator's 32-bit draws into index choices, orders and -1/+1 patterns. Each method
 * advances the shared generator, so adding, dropping or reordering a draw changes what later calls
 * return for the same seed.
 */
#include "base/random.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace hopfield {

std::vector<std::uint32_t> Generator::Choose(std::size_t count, std::size_t n)
{
    std::vector<std::uint32_t> pool(n);
    std::iota(pool.begin(), pool.end(), 0u);
    for (std::size_t k = 0; k < count && k < n; ++k) {
        // Drawn from the places k..n-1 still open, k included, so no index comes twice.
        const std::size_t j = k + Below(static_cast<std::uint32_t>(n - k));
        std::swap(pool[k], pool[j]);
    }
    pool.resize(count < n ? count : n);
    return pool;
}

void Generator::Shuffle(std::span<std::uint32_t> order)
{
    std::iota(order.begin(), order.end(), 0u);
    // The last place has nothing left to swap with, so this calls Below once less than Choose(n,
    // n).
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        const std::size_t j = k + Below(static_cast<std::uint32_t>(order.size() - k));
        std::swap(order[k], order[j]);
    }
}

std::vector<std::int8_t> Generator::Pattern(std::size_t n)
{
    std::vector<std::int8_t> cells(n);
    // A draw's 32 cells in a loop of their own, which the compiler turns into vector instructions.
    for (std::size_t first = 0; first < n; first += 32) {
        // A short last block still takes a whole draw: n = 40 uses two and drops 24 bits.
        const std::uint32_t bits = Next();
        const std::size_t count = std::min<std::size_t>(32, n - first);
        for (std::size_t k = 0; k < count; ++k) cells[first + k] = static_cast<std::int8_t>(2 * static_cast<int>((bits >> k) & 1u) - 1);
    }
    return cells;
}

std::vector<std::int8_t> Generator::Pattern(std::size_t n, double activity)
{
    if (activity == 0.5) return Pattern(n);
    const double scaled = std::round(activity * 4294967296.0);
    // Activity 0.25 gives 2^30; 1 gives 2^32, which needs 64 bits and exceeds every draw.
    const std::uint64_t below = scaled <= 0.0 ? 0 : scaled >= 4294967296.0 ? std::uint64_t{1} << 32 : static_cast<std::uint64_t>(scaled);
    std::vector<std::int8_t> cells(n);
    for (std::int8_t& cell : cells) cell = Next() < below ? 1 : -1;
    return cells;
}

}  // namespace hopfield
