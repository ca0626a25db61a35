// The sequence rule's sync steps on bits, for the capacity experiment's runs, where the processor
// has AVX-512 (BW, VPOPCNTDQ): the state and the patterns as one bit a cell (on or not), each
// overlap a count of agreeing bits, and the net inputs sum_mu xi'_i,mu m_mu from tables of the
// overlaps' sums taken five patterns at a time, looked up for 32 neurons in one instruction. Every
// number is the same integer that DotCells and Products16 give; without AVX-512 (and in the
// browser) the caller uses those.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hopfield {

class SequenceBits {
public:
    // Whether the processor (and the vectors in use: kernels.h) runs these kernels, and whether
    // they hold a memory of n neurons: each table entry, a sum of five overlaps, and six such sums
    // must fit 16 bits.
    static bool Available(std::size_t neurons);

    // patterns: P rows of n cells (-1/1); next: the pattern after each, the sequence's X'.
    SequenceBits(const std::vector<std::vector<std::int8_t>>& patterns, std::size_t n, bool binary);

    // m[mu] = pattern mu . s, s in the memory's values (bipolar -1/1, or binary 0/1).
    void Overlaps(const std::int8_t* s, std::int16_t* m);
    // h[i] = sum over mu of (the pattern after mu)_i m[mu], for every neuron.
    void NetInputs(const std::int16_t* m, std::int32_t* h);

private:
    void Learn(const std::vector<std::vector<std::int8_t>>& patterns);
    // Off x86-64 (the browser's build) Available() is false and nothing reads these.
    [[maybe_unused]] std::size_t n_;
    std::size_t p_, words_, chunks_, blocks_;
    [[maybe_unused]] bool binary_;
    std::vector<std::uint64_t> pattern_bits_;  // P rows of words_ 64-bit words, bit i of a row: cell i on
    std::vector<std::uint64_t> state_bits_;
    std::vector<std::int16_t> index_;   // chunk c, neuron i at c * blocks_ * 32 + i: which of the chunk's five next patterns are on at i
    std::vector<std::int16_t> tables_;  // chunk c's 32 sums of its overlaps, at c * 32
};

}  // namespace hopfield
