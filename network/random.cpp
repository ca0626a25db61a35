/*
 * Draws distinct indices, permutations and -1/+1 patterns by taking numbers from Below and Next,
 * so each result depends on the draws before it.
 */
#include "random.h"

#include <numeric>
#include <utility>

namespace hopfield {

std::vector<std::uint32_t> Generator::Choose(std::size_t count, std::size_t n)
{
    std::vector<std::uint32_t> pool(n);
    std::iota(pool.begin(), pool.end(), 0u);
    // Position k takes one of the n - k entries not yet placed, so no index repeats.
    for (std::size_t k = 0; k < count && k < n; ++k) {
        const std::size_t j = k + Below(static_cast<std::uint32_t>(n - k));
        std::swap(pool[k], pool[j]);
    }
    pool.resize(count < n ? count : n);
    return pool;
}

void Generator::Shuffle(std::span<std::uint32_t> order)
{
    std::iota(order.begin(), order.end(), 0u);
    for (std::size_t k = 0; k + 1 < order.size(); ++k) {
        const std::size_t j = k + Below(static_cast<std::uint32_t>(order.size() - k));
        std::swap(order[k], order[j]);
    }
}

std::vector<std::int8_t> Generator::Pattern(std::size_t n)
{
    std::vector<std::int8_t> cells(n);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // One draw serves 32 cells, low bit first: n = 40 takes two draws.
        if (i % 32 == 0) bits = Next();
        cells[i] = (bits >> (i % 32)) & 1u ? 1 : -1;
    }
    return cells;
}

}  // namespace hopfield
