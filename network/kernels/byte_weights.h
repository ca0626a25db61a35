// A hebb memory's weights as bytes, for memories too large to keep W in 16 bits: 10,000 neurons
// take 100 MB so, where 16-bit columns would take 200 MB and 32-bit ones 400 MB.
//
// W = X X^T with a zero diagonal, X the patterns (N neurons by P patterns, values -1 and 1), so
// every w_ij (i != j) is a sum of P terms of -1 and 1: its parity is P's. It is kept as the byte
// b_ij = (w_ij - r) / 2 with r = P mod 2, exactly wherever that lies in -127..127 (for random
// patterns b_ij spreads by sqrt(P) / 2, so all but a handful do, up to a few thousand patterns);
// the others are kept at the nearer end of that range, and their true values in a list beside
// them. Column j is b_1j..b_Nj, N bytes zero-padded to whole blocks of 16, with b_jj = 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hopfield {

class ByteWeights {
public:
    // From X's rows: row i (blocks_p blocks of 16 16-bit values, zero-padded) is neuron i's value
    // in each of the patterns. Computed a tile of rows at a time, on every core.
    ByteWeights(const std::int16_t* x, std::size_t neurons, std::size_t blocks_p, std::size_t patterns);

    // h[i] += sum over c < count of step signs[c] w_ij with j = neurons[c], for every neuron i
    // (w_jj = 0): the net inputs' change as neuron j moves by step signs[c]. h has room for the
    // columns' padding, whose values it leaves undefined.
    void AddColumns(std::int32_t* h, const std::uint32_t* neurons, const std::int8_t* signs, std::size_t count,
                    std::int32_t step) const;

    // w_ij, for tests.
    std::int32_t Weight(std::size_t i, std::size_t j) const;
    // How many w_ij (counting w_ij and w_ji) lie outside a byte's range.
    std::size_t Outside() const { return outside_.size(); }

private:
    struct Beyond {
        std::uint32_t column, row;
        std::int32_t correction;  // 2 (b_ij - the byte kept)
    };
    std::size_t n_, stride_;
    std::int32_t r_;
    std::vector<std::int8_t> bytes_;    // column j at j * stride_
    std::vector<Beyond> outside_;       // by column
    std::vector<std::uint32_t> first_;  // column j's entries are outside_[first_[j]..first_[j + 1])
};

}  // namespace hopfield
