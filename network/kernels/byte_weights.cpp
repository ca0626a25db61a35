/*
 * Holds a symmetric weight matrix in one byte per weight, as w = 2b + r with r the parity of the
 * pattern count. Weights whose b does not fit are clamped, and the rest goes to a list of
 * corrections sorted by column, where first_ bounds each column's run. AddColumns and Weight put
 * both parts together again, so their results are exact.
 */
#include "kernels/byte_weights.h"

#include <algorithm>

#include "kernels/kernels.h"

namespace hopfield {

ByteWeights::ByteWeights(const std::int16_t* x, std::size_t neurons, std::size_t blocks_p, std::size_t patterns)
    : n_(neurons), stride_((neurons + kBlock - 1) / kBlock * kBlock), r_(static_cast<std::int32_t>(patterns % 2)),
      bytes_(n_ * stride_, 0), first_(n_ + 1, 0)
{
    std::vector<std::vector<Beyond>> beyond(n_);  // one list per tile of rows, and there are fewer tiles than rows
    RowProducts(x, n_, blocks_p, [&](std::size_t tile, std::size_t i, std::size_t j, std::int32_t w) {
        if (i == j) return;
        // The halving is exact when w has the parity of patterns, as a sum of that many products
        // of +1 and -1 has. For w = 301 and r = 1, b is 150, kept 127 and the correction 46: 254 +
        // 1 + 46 = 301.
        const std::int32_t b = (w - r_) / 2, kept = std::clamp(b, -127, 127);
        bytes_[j * stride_ + i] = static_cast<std::int8_t>(kept);
        bytes_[i * stride_ + j] = static_cast<std::int8_t>(kept);
        if (kept == b) return;
        beyond[tile].push_back({static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(i), 2 * (b - kept)});
        beyond[tile].push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j), 2 * (b - kept)});
    });
    for (const std::vector<Beyond>& list : beyond) outside_.insert(outside_.end(), list.begin(), list.end());
    std::sort(outside_.begin(), outside_.end(),
              [](const Beyond& a, const Beyond& b) { return a.column != b.column ? a.column < b.column : a.row < b.row; });
    // Counts become running starts: two entries in column 0 and one in column 2 give 0, 2, 2, 3,
    // so column 1 is empty.
    for (const Beyond& e : outside_) ++first_[e.column + 1];
    for (std::size_t j = 0; j < n_; ++j) first_[j + 1] += first_[j];
}

// h needs room for stride_ entries, not just n_, because whole blocks are updated.
void ByteWeights::AddColumns(std::int32_t* h, const std::uint32_t* neurons, const std::int8_t* signs, std::size_t count,
                             std::int32_t step) const
{
    const std::int8_t* columns[kByteColumns];
    for (std::size_t k = 0; k < count; k += kByteColumns) {
        const std::size_t group = std::min(kByteColumns, count - k);
        std::int32_t sum = 0;
        for (std::size_t c = 0; c < group; ++c) {
            columns[c] = &bytes_[neurons[k + c] * stride_];
            sum += signs[k + c];
        }
        // step s_c w_ij = step s_c (2 b_ij + r) for every i, the diagonal's r included ...
        AddByteColumns(h, columns, signs + k, group, 2 * step, r_ * step * sum, stride_ / kBlock);
    }
    for (std::size_t c = 0; c < count; ++c) {
        const std::uint32_t j = neurons[c];
        const std::int32_t delta = step * signs[c];
        h[j] -= r_ * delta;  // ... which w_jj = 0 has not
        for (std::uint32_t e = first_[j]; e < first_[j + 1]; ++e) h[outside_[e].row] += delta * outside_[e].correction;
    }
}

std::int32_t ByteWeights::Weight(std::size_t i, std::size_t j) const
{
    // The diagonal's byte is 0, which the formula would turn into r_.
    if (i == j) return 0;
    std::int32_t w = 2 * bytes_[j * stride_ + i] + r_;
    for (std::uint32_t e = first_[j]; e < first_[j + 1]; ++e)
        if (outside_[e].row == i) w += outside_[e].correction;
    return w;
}

}  // namespace hopfield
