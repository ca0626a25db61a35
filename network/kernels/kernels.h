// The inner loops of the memory, each written once for every set of vector instructions (set.h:
// one file a set, plain, SSE2, AVX2, AVX-512 and WebAssembly SIMD, in the order that order.h
// writes down) and called through the set chosen at start-up: the best this processor has, or the
// one HOPFIELD_VECTORS names (plain, sse2, avx2, avx512, wasm). Every set gives the same bits.
//
// hebb's dynamics, in its own steps and in the capacity experiment's runs: on 16-bit numbers in
// blocks of 16, a pattern row times the overlaps (one or many rows), a row added to the overlaps,
// weight columns added to the net inputs, and the neurons whose net inputs would change them.
// Every sum is of integers, so the result is the same to the bit whatever the order of the
// additions. Below them, storkey's rows of doubles and the continuous memory's sums of doubles,
// whose order is fixed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/parallel.h"

namespace hopfield {

inline constexpr std::size_t kBlock = 16;  // lengths are whole blocks, zero-padded

// Whether P patterns of N neurons fit the 16-bit loops: every overlap |xi . s| <= N < 2^15 fits 16
// bits, and every net input, a sum of P N products, stays below 2^31.
constexpr bool Fits16(std::size_t patterns, std::size_t neurons)
{
    return neurons < 32768 && static_cast<double>(patterns) * static_cast<double>(neurons) < 2147483648.0;
}

// sum over k < 16 blocks of a[k] b[k], in 32 bits (products of 16 bits, sums below 2^31).
std::int32_t Dot16(const std::int16_t* a, const std::int16_t* b, std::size_t blocks);
// out[r] = Dot16(x + r * 16 blocks, v, blocks) for r < rows: a matrix of rows (16-bit, rows of
// whole blocks, one after another) times a vector.
void Products16(const std::int16_t* x, std::size_t rows, const std::int16_t* v, std::size_t blocks, std::int32_t* out);
// m[k] += delta x[k] for k < 16 blocks, in 16 bits (the caller keeps every m[k] in range).
void AddScaled16(std::int16_t* m, const std::int16_t* x, std::int16_t delta, std::size_t blocks);
// h[k] += sum over c < count of deltas[c] columns[c][k], for k < 16 blocks, in 32 bits; count is
// at most kColumns.
inline constexpr std::size_t kColumns = 4;
void AddColumns32(std::int32_t* h, const std::int16_t* const* columns, const std::int16_t* deltas, std::size_t count,
                  std::size_t blocks);

// h[k] += scale sum over c < count of signs[c] columns[c][k], plus offset, for k < 16 blocks: columns
// of bytes from -127 to 127 (the weights of a memory too large for 16-bit columns, halved), signs
// 1 or -1, count at most kByteColumns (whose sums fit 16 bits).
inline constexpr std::size_t kByteColumns = 16;
void AddByteColumns(std::int32_t* h, const std::int8_t* const* columns, const std::int8_t* signs, std::size_t count,
                    std::int32_t scale, std::int32_t offset, std::size_t blocks);

// take(tile, i, j, row i . row j) for every i <= j < rows of x's rows (16-bit, blocks blocks each):
// the rows a tile at a time (tile number tile), small enough to stay in the cache while every
// later row is multiplied by it; the tiles on every core, the first (with the most work) first.
// take is called for different tiles at once.
template <typename Take>
void RowProducts(const std::int16_t* x, std::size_t rows, std::size_t blocks, Take take)
{
    constexpr std::size_t kMostTile = 64, kCache = std::size_t{256} << 10;
    const std::size_t stride = blocks * kBlock, tile = std::clamp<std::size_t>(kCache / (stride * 2 + 1), 1, kMostTile);
    ParallelFor((rows + tile - 1) / tile, [&](std::size_t t) {
        const std::size_t first = t * tile, count = std::min(tile, rows - first);
        std::int32_t dots[kMostTile];
        for (std::size_t j = first; j < rows && !StopRequested(); ++j) {  // a tile is long: a stop is heard row by row
            Products16(x + first * stride, count, x + j * stride, blocks, dots);
            for (std::size_t k = 0; k < count && first + k <= j; ++k) take(t, first + k, j, dots[k]);
        }
    });
}

// sum over i < n of a[i] b[i], for cells of -1, 0 and 1 (n below 2^31): a state's overlap with a
// pattern, 32 or 16 cells at a time.
std::int32_t DotCells(const std::int8_t* a, const std::int8_t* b, std::size_t n);

// The neurons i < n whose value would change, appended to changes; returns how many. Neuron i's
// value is s[i] (1, or off: -1 or 0), and it would take 1 where h[i] > 0, off where h[i] < 0,
// and where h[i] = 0 its own value if keep, else tied.
std::size_t Changes(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep, std::int8_t tied,
                    std::uint32_t* changes);
// The first neuron i < n that Changes would list, or n if none.
std::size_t FirstChange(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep, std::int8_t tied);

// The neurons i < n that may change while their net inputs stay within margin of h[i] - p s[i]:
// bit i of bits (whole 64-bit words, every bit written) is 0 where that is above margin with
// s[i] = 1, or below -margin with s[i] = off, and 1 elsewhere.
void Unsettled(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int32_t p, std::int32_t margin, std::int8_t off,
               std::uint64_t* bits);

// A weight matrix of doubles kept in groups of kGroup rows (the last group holds what is left),
// a group's rows side by side: row g kGroup + r, column j of an n-column matrix is at
// g kGroup n + j rows + r, rows the group's own. A column of the group is then kGroup doubles in a
// row, one vector load for each four or eight rows.
inline constexpr std::size_t kGroup = 32;
// h[r] = the sum over j < n, in increasing j, of w[j rows + r] s[j], for each r < rows of the group
// at w: each row its own chain of additions, each term rounded on its own (never fused), so that
// the bits are those of the same loop row by row; the rows' chains side by side in vector lanes.
void GroupTimes(const double* w, std::size_t rows, std::size_t n, const std::int8_t* s, double* h);

// The continuous memory's sums of doubles. Unlike hebb's integers they depend on the order of the
// additions, so the order is fixed here, once, and every kernel (AVX-512, AVX2, SSE2, WebAssembly
// SIMD or plain C++) keeps it, giving the same bits:
//   - a term is x[i] widened to a double (exactly: cells and floats are kept only where they hold
//     every value) times v[i], rounded, then added on its own: never a fused multiply-add;
//   - a dot product of n values keeps eight running sums: value i below n - n % 8 goes into sum
//     i % 8, in increasing i, and the last n % 8 values into sum 0, in order; the product is then
//     ((s0 + s1) + (s2 + s3)) + ((s4 + s5) + (s6 + s7)). Eight sums are one AVX-512 vector, two of
//     AVX2, or four of SSE2 or WebAssembly SIMD, each lane a sum of its own;
//   - a weighed sum adds to each sum[i] its rows' terms one row after another, in row order (a row
//     of weight 0 adds nothing, and no sum is ever -0): each value on its own, so that lanes never
//     meet.
// Rows are n values, one row after another: row r of x starts at x + r * n.

// Whether the kernels read patterns of cells faster than the same patterns as floats: natively
// yes, a quarter of the bytes; in WebAssembly no, where widening bytes costs more than it saves.
#if defined(__wasm__)
inline constexpr bool kCellsFaster = false;
#else
inline constexpr bool kCellsFaster = true;
#endif

// out[r] = row r of x . v, for r < rows.
void Dots(const double* x, std::size_t rows, const double* v, std::size_t n, double* out);
void Dots(const float* x, std::size_t rows, const double* v, std::size_t n, double* out);
void Dots(const std::int8_t* x, std::size_t rows, const double* v, std::size_t n, double* out);
// sum[i] += w[r] * row r of x at i, for r < rows in order and every i < n.
void AddWeighed(double* sum, const double* x, const double* w, std::size_t rows, std::size_t n);
void AddWeighed(double* sum, const float* x, const double* w, std::size_t rows, std::size_t n);
void AddWeighed(double* sum, const std::int8_t* x, const double* w, std::size_t rows, std::size_t n);
// sums[b n + k] += x[r n + k] for each r of lists[b] in its order (lengths[b] of them), for each b <
// count and k < n: the rows a 0/1 state selects (a Boltzmann machine's fields), added as the
// weighed sum adds rows of weight 1, each sum's lanes on their own. Several sums at once, so that
// each stretch of a row is read once for all of them while it is in the cache.
void AddListedRows(double* sums, std::size_t count, const double* x, std::size_t n, const std::uint32_t* const* lists,
                   const std::size_t* lengths);

// The sets of vector instructions that the kernels are written for: plain C++ everywhere, SSE2
// (every x86-64 processor), AVX2 and AVX-512 (chosen at run time on x86-64; AVX-512's set takes
// AVX2's kernels for hebb's loops but where it has BW or VNNI), WebAssembly SIMD in the browser.
enum class Vectors { plain, sse2, avx2, avx512, wasm };
// Those this processor can run, the best last: the one in use unless HOPFIELD_VECTORS says otherwise.
std::vector<Vectors> VectorsAvailable();
// Makes every kernel use these, one of VectorsAvailable(): for tests that compare them.
void UseVectors(Vectors vectors);
Vectors VectorsInUse();
// Why HOPFIELD_VECTORS was not followed (it names no set this processor runs); empty if it was,
// or is not set. The best set is in use then.
const std::string& VectorsProblem();
const char* Name(Vectors vectors);

}  // namespace hopfield
