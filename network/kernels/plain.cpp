// The plain set: every kernel written out lane by lane in order.h's order, for the compiler to put
// into whatever vectors the target has. The set of processors with no set of their own, and the
// reference the others are tested against (HOPFIELD_VECTORS=plain).
#include "kernels/order.h"
#include "kernels/set.h"

namespace hopfield::kernels {

namespace {

std::int32_t DotCells(const std::int8_t* a, const std::int8_t* b, std::size_t n)
{
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

std::int32_t Dot16(const std::int16_t* a, const std::int16_t* b, std::size_t blocks)
{
    // One partial sum for each of the block's sixteen positions, as a vector's lanes would keep
    // them: with 2 blocks, lane 3 gathers a[3] b[3] + a[19] b[19]. No blocks give 0.
    std::int32_t lanes[kBlock] = {};
    for (std::size_t k = 0; k < blocks; ++k)
        for (std::size_t l = 0; l < kBlock; ++l) lanes[l] += a[k * kBlock + l] * b[k * kBlock + l];
    std::int32_t sum = 0;
    for (std::int32_t lane : lanes) sum += lane;
    return sum;
}

void Products16(const std::int16_t* x, std::size_t rows, const std::int16_t* v, std::size_t blocks, std::int32_t* out)
{
    // Rows follow one another with no gap beyond their padding: with 2 blocks, row 3 starts at x +
    // 96.
    for (std::size_t r = 0; r < rows; ++r) out[r] = Dot16(x + r * blocks * kBlock, v, blocks);
}

void AddScaled16(std::int16_t* m, const std::int16_t* x, std::int16_t delta, std::size_t blocks)
{
    // The sum is formed as an int and then narrowed, so nothing here reports a value that has left
    // 16 bits.
    for (std::size_t k = 0; k < blocks * kBlock; ++k) m[k] = static_cast<std::int16_t>(m[k] + x[k] * delta);
}

void AddColumns32(std::int32_t* h, const std::int16_t* const* columns, const std::int16_t* deltas, std::size_t count,
                  std::size_t blocks)
{
    // The padding's lanes are updated too, so h needs room for blocks * 16 values, not just for
    // the neurons.
    for (std::size_t c = 0; c < count; ++c)
        for (std::size_t k = 0; k < blocks * kBlock; ++k) h[k] += deltas[c] * columns[c][k];
}

void AddByteColumns(std::int32_t* h, const std::int8_t* const* columns, const std::int8_t* signs, std::size_t count,
                    std::int32_t scale, std::int32_t offset, std::size_t blocks)
{
    for (std::size_t k = 0; k < blocks * kBlock; ++k) {
        std::int32_t sum = 0;
        // With w = 2 b + r, bytes 3 and -2 and r = 1 stand for 7 and -3. Signs 1 and -1 sum the
        // bytes to 5; scale 2 and offset 0 (r times the signs' sum) then give 10 = 7 + 3. The
        // offset is added once a lane, not once a column.
        for (std::size_t c = 0; c < count; ++c) sum += signs[c] * columns[c][k];
        h[k] += scale * sum + offset;
    }
}

std::size_t Changes(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep, std::int8_t tied,
                    std::uint32_t* changes, bool first)
{
    // No vectors ran before, so the loop starts at neuron 0 with an empty list. With first it
    // stops after one entry; without it, changes may need room for n.
    return ChangesFrom(0, h, s, n, off, keep, tied, changes, 0, first);
}

void Unsettled(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int32_t p, std::int32_t margin, std::int8_t off,
               std::uint64_t* bits)
{
    // This only sets bits, so the words must be 0 on entry. With h = 10, s = 1 and p = 4, a is 6:
    // margin 5 leaves the bit 0, margin 6 sets it.
    UnsettledFrom(0, h, s, n, p, margin, off, bits);
}

void AddCounts(std::int32_t* sums, const std::uint16_t* row, int sign, std::size_t n) { AddCountsBody(sums, row, sign, n); }
void AddListedRowsPlain(double* sums, std::size_t count, const double* x, std::size_t n, const std::uint32_t* const* lists,
                        const std::size_t* lengths)
{
    // A row listed twice is added twice, and an empty list leaves its sum as it was.
    AddListedRowsBody(sums, count, x, n, lists, lengths);
}

void CovarianceChanges(const CovarianceScan& scan, const std::int32_t* sums, const std::int32_t* r, const std::int32_t* s,
                       std::size_t n, std::int32_t* change)
{
    ChangesBody(scan, sums, r, s, n, change);
}

}  // namespace

const Set& Plain()
{
    // The initialiser goes by position, so the kernels must stand in the order of Set's fields. As
    // a function's static it is built on the first call, which lets select.cpp take its address
    // during start-up.
    static const Set set = {Vectors::plain,
                            Dot16,
                            Products16,
                            AddScaled16,
                            AddColumns32,
                            AddByteColumns,
                            DotCells,
                            Changes,
                            Unsettled,
                            GroupTimesPlain,
                            DotsInOrder<double>,
                            DotsInOrder<float>,
                            DotsInOrder<std::int8_t>,
                            AddWeighedInOrder<double>,
                            AddWeighedInOrder<float>,
                            AddWeighedInOrder<std::int8_t>,
                            AddListedRowsPlain,
                            AddCounts,
                            CovarianceChanges};
    return set;
}

}  // namespace hopfield::kernels
