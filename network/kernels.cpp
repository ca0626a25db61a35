/*
 * Runs the inner loops of the network: integer dot products and column updates, the sign decisions
 * on net inputs, and dot products and weighed sums in doubles. The preprocessor takes one of three
 * branches, x86-64, WebAssembly SIMD or plain loops; on x86-64 most of the public functions then
 * look at vectors_in_use at each call and pass the work to an SSE2, AVX2 or AVX-512 kernel.
 * Integer kernels may add in whatever order suits their vectors, since the total is the same. The
 * double dot products and weighed sums keep one order of additions on every path, because rounding
 * depends on it. Vector loops take whole vectors, and the leftovers go to scalar tails, masked
 * loads or narrower kernels.
 */
#include "kernels.h"

#include <cstring>

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Needs GCC or Clang as well as x86-64, since the kernels below use their target attribute and
// __builtin_cpu_supports.
#define HOPFIELD_X86 1
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace hopfield {

namespace {

// A group's rows, each its own chain, the rows side by side for the compiler's vectors.
void GroupTimesPlain(const double* w, std::size_t rows, std::size_t n, const std::int8_t* s, double* h)
{
    // One running sum for each row, so rows may be less than kGroup but not more. h is written
    // once, after the last column.
    double sums[kGroup] = {};
    for (std::size_t j = 0; j < n; ++j) {
        const double sj = s[j];
        // w holds the group column by column: the weights of all its rows for neuron 0, then for
        // neuron 1, and so on. With 3 rows, row 2's weight for neuron 4 is w[4 * 3 + 2] = w[14].
        for (std::size_t r = 0; r < rows; ++r) sums[r] += w[j * rows + r] * sj;
    }
    std::copy_n(sums, rows, h);
}

// Changes from neuron i on, one neuron at a time; with first, only up to the first change.
std::size_t ChangesFrom(std::size_t i, const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep,
                        std::int8_t tied, std::uint32_t* changes, std::size_t count, bool first = false)
{
    // count is carried on from a vector loop, so new entries go behind those already in changes.
    // With first, the test stops the loop as soon as count leaves 0, so at most one entry is
    // written.
    for (; i < n && !(first && count > 0); ++i) {
        // A positive net input gives 1, a negative one off, and 0 either the present value (keep)
        // or tied. With h = 0, keep false, tied = -1 and s = 1, v is -1 and the neuron is listed;
        // with keep true it is not.
        const std::int8_t v = h[i] > 0 ? std::int8_t{1} : h[i] < 0 ? off : keep ? s[i] : tied;
        // Indexes go in ascending order and are narrowed to 32 bits, so n must fit in 32 bits.
        // Without first, changes needs room for n entries, for the case where every neuron
        // changes.
        if (v != s[i]) changes[count++] = static_cast<std::uint32_t>(i);
    }
    return count;
}

// Unsettled from neuron i (a multiple of 8) on, one neuron at a time.
void UnsettledFrom(std::size_t i, const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int32_t p, std::int32_t margin,
                   std::int8_t off, std::uint64_t* bits)
{
    for (; i < n; ++i) {
        // The neuron's own share p s is taken out of its net input before the comparison with
        // margin.
        const std::int32_t a = h[i] - p * s[i];
        // Settled means beyond the margin, strictly, on the side of the present value. With p = 3,
        // margin = 4 and s = 1, h = 8 leaves a = 5 and is settled, while h = 7 leaves a = 4 and is
        // not. A value that is neither 1 nor off is never settled.
        const bool settled = (a > margin && s[i] == 1) || (a < -margin && s[i] == off);
        // Bits are only ever set here, so the caller must have cleared them first.
        if (!settled) bits[i / 64] |= std::uint64_t{1} << (i % 64);
    }
}

// The last n % 8 terms of a dot product into sum 0, then the eight sums added in their order.
template <typename Value>
double FinishDot(double* s, const Value* x, const double* v, std::size_t whole, std::size_t n)
{
    // With n = 11, whole is 8 and terms 8, 9 and 10 all go into sum 0, one after another. The dot
    // product kernels of doubles all end here, so the tail is rounded in the same way whatever the
    // width of the vectors.
    for (std::size_t i = whole; i < n; ++i) s[0] += static_cast<double>(x[i]) * v[i];
    // The brackets are part of the result: floating-point addition is not associative, and another
    // grouping could change the last bits.
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

// The part of n that the loops over eight values take: 21 gives 16, and anything below 8 gives 0,
// which leaves all the work to the scalar tail.
[[maybe_unused]] std::size_t Whole(std::size_t n) { return n - n % 8; }

// The terms of rows at values from..n-1, row after row: a weighed sum's tail past the vectors.
template <typename Value>
void AddRowsFrom(std::size_t from, double* sum, const Value* const* rows, const double* w, std::size_t count, std::size_t n)
{
    // Rows are the outer loop, so each sum[i] takes its terms in row order, as it does in the
    // vector loops before whole.
    for (std::size_t c = 0; c < count; ++c)
        for (std::size_t i = from; i < n; ++i) sum[i] += w[c] * static_cast<double>(rows[c][i]);
}

// Runs apply(rows, weights, count) on the rows of x whose weight is not 0, up to four at a time,
// in row order.
template <typename Value, typename Apply>
void InBatches(const Value* x, const double* w, std::size_t rows, std::size_t n, Apply apply)
{
    // Pointers into x, not copies, so x must stay in place until apply returns.
    const Value* batch[4];
    double weights[4];
    std::size_t count = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        // A row of weight 0 (or -0) is skipped altogether, so even an infinity or NaN in it leaves
        // the sum alone. With weights 0.5, 0, 0.25, 0, 1, 2, 3 the first batch is rows 0, 2, 4 and
        // 5, and the second is row 6 alone.
        if (w[r] == 0.0) continue;
        batch[count] = x + r * n;
        weights[count++] = w[r];
        if (count == 4) {
            apply(batch, weights, count);
            count = 0;
        }
    }
    // The last batch has one to three rows. apply is never called with count 0, which matters
    // because the SSE2 version of AddWeighedIn takes anything but 4, 3 or 2 as one row.
    if (count > 0) apply(batch, weights, count);
}

}  // namespace

#if defined(HOPFIELD_X86)

namespace {

// AVX2 is in every x86-64 processor since 2013-2015 but not in the x86-64 baseline that the
// packages are built for, so it is chosen at run time.
__attribute__((target("avx2"))) std::int32_t Dot16Avx2(const std::int16_t* a, const std::int16_t* b, std::size_t blocks)
{
    // Two sums, each taking every other block, so that one addition need not wait for the one
    // before. The lanes wrap modulo 2^32, so only the final total has to fit in 32 bits.
    __m256i sum0 = _mm256_setzero_si256(), sum1 = _mm256_setzero_si256();
    std::size_t k = 0;
    for (; k + 2 <= blocks; k += 2) {
        const auto* pa = reinterpret_cast<const __m256i*>(a + k * kBlock);
        const auto* pb = reinterpret_cast<const __m256i*>(b + k * kBlock);
        // madd multiplies sixteen pairs of 16-bit values and adds neighbouring products, giving
        // eight 32-bit lanes.
        sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(_mm256_loadu_si256(pa), _mm256_loadu_si256(pb)));
        sum1 = _mm256_add_epi32(sum1, _mm256_madd_epi16(_mm256_loadu_si256(pa + 1), _mm256_loadu_si256(pb + 1)));
    }
    // An odd last block: with 5 blocks the loop takes blocks 0 to 3 and this takes block 4.
    if (k < blocks) {
        const auto* pa = reinterpret_cast<const __m256i*>(a + k * kBlock);
        const auto* pb = reinterpret_cast<const __m256i*>(b + k * kBlock);
        sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(_mm256_loadu_si256(pa), _mm256_loadu_si256(pb)));
    }
    const __m256i sum = _mm256_add_epi32(sum0, sum1);
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    return _mm_cvtsi128_si32(half);
}

// a b is a with b's sign (b is -1, 0 or 1); pairs of bytes summed into 16 bits, which gather at
// most 2 a step, and into 32 bits before 2^14 steps could pass 2^15.
__attribute__((target("avx2"))) std::int32_t DotCellsAvx2(const std::int8_t* a, const std::int8_t* b, std::size_t n)
{
    // 2^13 steps of at most 2 reach 16384 in size, which a signed 16-bit lane holds with room to
    // spare. The bound needs a's cells to be -1, 0 or 1 as well as b's.
    constexpr std::size_t kSteps = std::size_t{1} << 13;
    const __m256i ones8 = _mm256_set1_epi8(1), ones16 = _mm256_set1_epi16(1);
    __m256i sum = _mm256_setzero_si256();
    std::size_t i = 0;
    while (i + 32 <= n) {
        __m256i pairs = _mm256_setzero_si256();
        // i moves on inside this loop; the outer loop only starts a new run of 16-bit sums after
        // kSteps vectors and ends when fewer than 32 cells are left.
        for (std::size_t step = 0; step < kSteps && i + 32 <= n; ++step, i += 32) {
            const __m256i products = _mm256_sign_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
            // maddubs reads its first operand as unsigned bytes and its second as signed, so the
            // ones must come first and the products, which may be negative, second.
            pairs = _mm256_add_epi16(pairs, _mm256_maddubs_epi16(ones8, products));
        }
        // Multiplying by ones and adding neighbours widens sixteen 16-bit sums to eight 32-bit
        // ones before pairs starts again from 0.
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(pairs, ones16));
    }
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    std::int32_t total = _mm_cvtsi128_si32(half);
    // The last n % 32 cells, one at a time; with n below 32 this is the whole sum.
    for (; i < n; ++i) total += a[i] * b[i];
    return total;
}

// Eight vectors of four rows each, eight chains of additions whose latencies overlap.
__attribute__((target("avx2"))) void GroupTimesAvx2(const double* w, std::size_t n, const std::int8_t* s, double* h)
{
    // The loops below have eight vectors of four rows written into them, so another kGroup would
    // need other loops.
    static_assert(kGroup == 32);
    __m256d sum[8];
    for (__m256d& v : sum) v = _mm256_setzero_pd();
    // w moves on by one column of kGroup weights for each neuron. Each row adds its terms in the
    // order of j, as GroupTimesPlain does, so its roundings come in the same order.
    for (std::size_t j = 0; j < n; ++j, w += kGroup) {
        const __m256d sj = _mm256_set1_pd(s[j]);
        for (std::size_t k = 0; k < 8; ++k) sum[k] = _mm256_add_pd(sum[k], _mm256_mul_pd(_mm256_loadu_pd(w + 4 * k), sj));
    }
    for (std::size_t k = 0; k < 8; ++k) _mm256_storeu_pd(h + 4 * k, sum[k]);
}

// Adds up eight 32-bit lanes by halving three times. For 1 to 8 the upper half added to the lower
// gives 6, 8, 10, 12; adding that with its 64-bit halves swapped (0x4E) gives 16, 20, 16, 20; with
// neighbours swapped (0xB1) each lane becomes 36, and lane 0 is returned.
__attribute__((target("avx2"))) inline std::int32_t Sum8(__m256i sum)
{
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    return _mm_cvtsi128_si32(half);
}

// Two rows at a time, each block of v loaded once for both.
__attribute__((target("avx2"))) void Products16Avx2(const std::int16_t* x, std::size_t rows, const std::int16_t* v, std::size_t blocks,
                                                     std::int32_t* out)
{
    // Rows stand one after another, each filling whole blocks, so row r begins at x + r * stride.
    const std::size_t stride = blocks * kBlock;
    std::size_t r = 0;
    for (; r + 2 <= rows; r += 2) {
        const std::int16_t* a = x + r * stride;
        const std::int16_t* b = a + stride;
        __m256i sum_a = _mm256_setzero_si256(), sum_b = _mm256_setzero_si256();
        for (std::size_t k = 0; k < blocks; ++k) {
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + k * kBlock));
            sum_a = _mm256_add_epi32(sum_a, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k * kBlock)), w));
            sum_b = _mm256_add_epi32(sum_b, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k * kBlock)), w));
        }
        out[r] = Sum8(sum_a);
        out[r + 1] = Sum8(sum_b);
    }
    // An odd last row goes through the one-row kernel, which gives the same integer total.
    if (r < rows) out[r] = Dot16Avx2(x + r * stride, v, blocks);
}

// Adds delta x to m in 16-bit lanes, keeping the low 16 bits of products and sums alike. Since
// both wrap modulo 2^16, m is right whenever its true new value fits, even if the product does
// not: with m = -30000, x = 200 and delta = 200, the product 40000 wraps to -25536, and the sum
// wraps to 10000, as it should.
__attribute__((target("avx2"))) void AddScaled16Avx2(std::int16_t* m, const std::int16_t* x, std::int16_t delta, std::size_t blocks)
{
    const __m256i d = _mm256_set1_epi16(delta);
    for (std::size_t k = 0; k < blocks; ++k) {
        auto* pm = reinterpret_cast<__m256i*>(m + k * kBlock);
        const auto* px = reinterpret_cast<const __m256i*>(x + k * kBlock);
        _mm256_storeu_si256(pm, _mm256_add_epi16(_mm256_loadu_si256(pm), _mm256_mullo_epi16(_mm256_loadu_si256(px), d)));
    }
}

// Adds several columns, each times its delta, to the net inputs in one pass, so that each part of
// h is loaded and stored once for all columns rather than once for each. count may be at most
// kColumns, the size of d.
__attribute__((target("avx2"))) void AddColumns32Avx2(std::int32_t* h, const std::int16_t* const* columns,
                                                     const std::int16_t* deltas, std::size_t count, std::size_t blocks)
{
    __m256i d[kColumns];
    for (std::size_t c = 0; c < count; ++c) d[c] = _mm256_set1_epi32(deltas[c]);
    for (std::size_t k = 0; k < blocks; ++k) {
        auto* ph = reinterpret_cast<__m256i*>(h + k * kBlock);
        // low holds the block's first eight net inputs and high its last eight, in step with the
        // two halves of w below.
        __m256i low = _mm256_loadu_si256(ph), high = _mm256_loadu_si256(ph + 1);
        for (std::size_t c = 0; c < count; ++c) {
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns[c] + k * kBlock));
            // A 16-bit weight by a 16-bit delta fits in 32 bits, so the low half that mullo keeps
            // is the whole product; only the running sum in h has a range to mind.
            low = _mm256_add_epi32(low, _mm256_mullo_epi32(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(w)), d[c]));
            high = _mm256_add_epi32(high, _mm256_mullo_epi32(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(w, 1)), d[c]));
        }
        _mm256_storeu_si256(ph, low);
        _mm256_storeu_si256(ph + 1, high);
    }
}

// Sixteen neurons at a time: the columns' bytes summed in 16 bits (at most 8 x 127), then widened.
__attribute__((target("avx2"))) void AddByteColumnsAvx2(std::int32_t* h, const std::int8_t* const* columns, const std::int8_t* signs,
                                                       std::size_t count, std::int32_t scale, std::int32_t offset, std::size_t blocks)
{
    // count may be at most kByteColumns, which also keeps the 16-bit sums below within range.
    __m256i sign[kByteColumns];
    for (std::size_t c = 0; c < count; ++c) sign[c] = _mm256_set1_epi16(signs[c]);
    const __m256i scales = _mm256_set1_epi32(scale), offsets = _mm256_set1_epi32(offset);
    for (std::size_t k = 0; k < blocks; ++k) {
        __m256i sum = _mm256_setzero_si256();
        for (std::size_t c = 0; c < count; ++c) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns[c] + k * kBlock));
            // The sign is applied after widening, so a byte of -128 negates to 128 without
            // wrapping. Signs are meant to be 1 or -1: the kernels agree with each other only on
            // these two.
            sum = _mm256_add_epi16(sum, _mm256_sign_epi16(_mm256_cvtepi8_epi16(w), sign[c]));
        }
        auto* ph = reinterpret_cast<__m256i*>(h + k * kBlock);
        const __m256i low = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(sum));
        const __m256i high = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(sum, 1));
        // scale multiplies the sum of the columns, and offset is added once for each neuron, not
        // once for each column. Bytes 5 and 3 with signs 1 and -1, scale 2 and offset 1 raise h by
        // 2 * (5 - 3) + 1 = 5.
        _mm256_storeu_si256(ph, _mm256_add_epi32(_mm256_loadu_si256(ph), _mm256_add_epi32(_mm256_mullo_epi32(low, scales), offsets)));
        _mm256_storeu_si256(ph + 1,
                            _mm256_add_epi32(_mm256_loadu_si256(ph + 1), _mm256_add_epi32(_mm256_mullo_epi32(high, scales), offsets)));
    }
}

// GCC 12 warns of undefined values inside its own AVX-512 intrinsics (its bug 105593), falsely.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
// AVX-512 with VNNI: four rows at a time, each 32 values of v loaded once for all four, each
// multiply-add of pairs and its sum one instruction.
__attribute__((target("avx512f,avx512bw,avx512vnni"))) void Products16Avx512(const std::int16_t* x, std::size_t rows,
                                                                            const std::int16_t* v, std::size_t blocks,
                                                                            std::int32_t* out)
{
    const std::size_t stride = blocks * kBlock, pairs = blocks / 2;
    // With 5 blocks, pairs is 2 and the fifth block is read through this mask; with an even number
    // the mask is 0 and the tail step is skipped.
    const __mmask32 tail = blocks % 2 ? 0xFFFF : 0;  // an odd last block: the low half of a vector
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) {
        const std::int16_t* a = x + r * stride;
        __m512i sum[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
        for (std::size_t k = 0; k < pairs; ++k) {
            const __m512i w = _mm512_loadu_si512(v + 2 * k * kBlock);
            // dpwssd adds without saturating, so the lanes wrap just as madd and add do in the
            // AVX2 kernel, and the totals are equal.
            for (std::size_t q = 0; q < 4; ++q) sum[q] = _mm512_dpwssd_epi32(sum[q], _mm512_loadu_si512(a + q * stride + 2 * k * kBlock), w);
        }
        if (tail) {
            // The masked-off half is not read and counts as 0. A plain 512-bit load would run past
            // the end of v here, and past the end of the last row below.
            const __m512i w = _mm512_maskz_loadu_epi16(tail, v + 2 * pairs * kBlock);
            for (std::size_t q = 0; q < 4; ++q)
                sum[q] = _mm512_dpwssd_epi32(sum[q], _mm512_maskz_loadu_epi16(tail, a + q * stride + 2 * pairs * kBlock), w);
        }
        for (std::size_t q = 0; q < 4; ++q) out[r + q] = _mm512_reduce_add_epi32(sum[q]);
    }
    // The last one to three rows take the AVX2 kernel, one at a time.
    for (; r < rows; ++r) out[r] = Dot16Avx2(x + r * stride, v, blocks);
}

// AVX-512 with BW: thirty-two neurons at a time from at (lanes: which of them), as
// AddByteColumnsAvx2 does sixteen.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void AddByteColumns32(std::int32_t* h, const std::int8_t* const* columns,
                                                                          const std::int8_t* signs, std::size_t count,
                                                                          __m512i scales, __m512i offsets, std::size_t at,
                                                                          __mmask32 lanes)
{
    __m512i sum = _mm512_setzero_si512();
    for (std::size_t c = 0; c < count; ++c) {
        // Lanes that are masked off are not read from the column and widen to 0, so a last single
        // block does not touch memory behind it.
        const __m512i w = _mm512_cvtepi8_epi16(_mm256_maskz_loadu_epi8(lanes, columns[c] + at));
        // A sign above 0 adds the column and any other subtracts it, so there is no multiplication
        // in the loop over columns.
        sum = signs[c] > 0 ? _mm512_add_epi16(sum, w) : _mm512_sub_epi16(sum, w);
    }
    // The thirty-two 16-bit sums become two vectors of sixteen 32-bit ones: neurons at to at + 15,
    // then at + 16 to at + 31.
    const __m512i halves[2] = {_mm512_cvtepi16_epi32(_mm512_castsi512_si256(sum)),
                               _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(sum, 1))};
    for (std::size_t half = 0; half < 2; ++half) {
        // Each half gets its own 16 bits of lanes. For lanes = 0xFFFF the second mask is 0, so
        // nothing of h past the block is read or written.
        const auto mask = static_cast<__mmask16>(lanes >> (16 * half));
        std::int32_t* ph = h + at + 16 * half;
        _mm512_mask_storeu_epi32(ph, mask, _mm512_add_epi32(_mm512_maskz_loadu_epi32(mask, ph),
                                                            _mm512_add_epi32(_mm512_mullo_epi32(halves[half], scales), offsets)));
    }
}

// Takes two blocks of neurons at a time. With 3 blocks the loop makes one call at neuron 0 with
// all 32 lanes, and an odd last block adds one at neuron 32 with the low 16 lanes only.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void AddByteColumnsAvx512(std::int32_t* h, const std::int8_t* const* columns,
                                                                              const std::int8_t* signs, std::size_t count,
                                                                              std::int32_t scale, std::int32_t offset,
                                                                              std::size_t blocks)
{
    const __m512i scales = _mm512_set1_epi32(scale), offsets = _mm512_set1_epi32(offset);
    const std::size_t pairs = blocks / 2;
    for (std::size_t k = 0; k < pairs; ++k) AddByteColumns32(h, columns, signs, count, scales, offsets, 2 * k * kBlock, 0xFFFFFFFFu);
    if (blocks % 2) AddByteColumns32(h, columns, signs, count, scales, offsets, 2 * pairs * kBlock, 0xFFFFu);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Works out the new values of 32 neurons at once and compares them with the old. With first it
// stops after the first vector that holds a change but has by then written all of that vector's
// changes, so changes needs room for 32 entries even when only one is wanted.
__attribute__((target("avx2"))) std::size_t ChangesAvx2(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off,
                                                       bool keep, std::int8_t tied, std::uint32_t* changes, bool first)
{
    // order undoes the packing: working within 128-bit halves, it leaves the groups of four bytes
    // in the order 0, 2, 4, 6, 1, 3, 5, 7, and picking places 0, 4, 1, 5, 2, 6, 3, 7 puts them
    // back in line.
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi8(1), offs = _mm256_set1_epi8(off),
                  ties = _mm256_set1_epi8(tied), order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    std::size_t count = 0, i = 0;
    for (; i + 32 <= n; i += 32) {
        const auto* ph = reinterpret_cast<const __m256i*>(h + i);
        __m256i hs[4];
        for (int k = 0; k < 4; ++k) hs[k] = _mm256_loadu_si256(ph + k);
        // The signs of 32 net inputs as bytes, in order (the packs work within 128-bit halves).
        const __m256i pos = _mm256_permutevar8x32_epi32(
            _mm256_packs_epi16(_mm256_packs_epi32(_mm256_cmpgt_epi32(hs[0], zero), _mm256_cmpgt_epi32(hs[1], zero)),
                               _mm256_packs_epi32(_mm256_cmpgt_epi32(hs[2], zero), _mm256_cmpgt_epi32(hs[3], zero))),
            order);
        // A comparison gives 0 or -1 in each lane, and packing with signed saturation keeps both
        // as they are. A net input of 0 is in neither pos nor neg.
        const __m256i neg = _mm256_permutevar8x32_epi32(
            _mm256_packs_epi16(_mm256_packs_epi32(_mm256_cmpgt_epi32(zero, hs[0]), _mm256_cmpgt_epi32(zero, hs[1])),
                               _mm256_packs_epi32(_mm256_cmpgt_epi32(zero, hs[2]), _mm256_cmpgt_epi32(zero, hs[3]))),
            order);
        const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        // Start from the value for a tie, then overwrite where the net input is negative and where
        // it is positive. The two masks never overlap, so what is left untouched is exactly the
        // ties.
        __m256i v = keep ? now : ties;
        v = _mm256_blendv_epi8(v, offs, neg);
        v = _mm256_blendv_epi8(v, one, pos);
        // movemask sets a bit for each equal byte; inverted, bit b stands for a change in neuron i
        // + b.
        auto differ = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, now)));
        // Takes the lowest set bit and then clears it, which keeps the list ascending. With i = 32
        // and differ = 1010 in binary, neurons 33 and 35 are written.
        for (; differ != 0; differ &= differ - 1)
            changes[count++] = static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(__builtin_ctz(differ));
        // Returns 1 however many changes this vector had; changes[0] is the lowest of them.
        if (first && count > 0) return 1;
    }
    // The last n % 32 neurons. With first, count is still 0 here, so the scalar loop can add one
    // entry at most.
    return ChangesFrom(i, h, s, n, off, keep, tied, changes, count, first);
}

// Eight neurons at a time, their bits from the signs of eight 32-bit lanes.
__attribute__((target("avx2"))) void UnsettledAvx2(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int32_t p,
                                                    std::int32_t margin, std::int8_t off, std::uint64_t* bits)
{
    const __m256i ps = _mm256_set1_epi32(p), above = _mm256_set1_epi32(margin), below = _mm256_set1_epi32(-margin),
                  one = _mm256_set1_epi32(1), offs = _mm256_set1_epi32(off);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::int64_t eight;
        // Copies exactly eight bytes, so nothing beyond s[i + 7] is read and s needs no alignment.
        __builtin_memcpy(&eight, s + i, 8);
        const __m256i now = _mm256_cvtepi8_epi32(_mm_cvtsi64_si128(eight));
        // p s by s's sign: s is -1, 0 or 1.
        const __m256i a = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i)), _mm256_sign_epi32(ps, now));
        // The test of UnsettledFrom in lanes. Both comparisons are strict, so a net input that
        // lies just on the margin counts as unsettled.
        const __m256i settled = _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi32(a, above), _mm256_cmpeq_epi32(now, one)),
                                                _mm256_and_si256(_mm256_cmpgt_epi32(below, a), _mm256_cmpeq_epi32(now, offs)));
        // movemask fills only the low eight bits, and the inversion sets all those above them;
        // without the mask they would spill into the bits of later neurons.
        const auto unsettled = static_cast<std::uint64_t>(~_mm256_movemask_ps(_mm256_castsi256_ps(settled)) & 0xFF);
        // i is a multiple of 8, so eight bits never straddle two words: for i = 72 they go into
        // word 1 at bits 8 to 15.
        bits[i / 64] |= unsettled << (i % 64);
    }
    UnsettledFrom(i, h, s, n, p, margin, off, bits);
}

// Bytes widened to 16 bits with their signs (each copied into the top of a lane, then shifted
// down), multiplied and summed in pairs into 32 bits.
std::int32_t DotCellsSse2(const std::int8_t* a, const std::int8_t* b, std::size_t n)
{
    __m128i sum = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        // Unpacking va with itself makes 0xFE (-2) into 0xFEFE, and the arithmetic shift by 8
        // leaves 0xFFFE, which is -2 in 16 bits. Sums are kept in 32 bits from the start, so there
        // is no limit on steps as in DotCellsAvx2.
        const __m128i low = _mm_madd_epi16(_mm_srai_epi16(_mm_unpacklo_epi8(va, va), 8), _mm_srai_epi16(_mm_unpacklo_epi8(vb, vb), 8));
        const __m128i high = _mm_madd_epi16(_mm_srai_epi16(_mm_unpackhi_epi8(va, va), 8), _mm_srai_epi16(_mm_unpackhi_epi8(vb, vb), 8));
        sum = _mm_add_epi32(sum, _mm_add_epi32(low, high));
    }
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    std::int32_t total = _mm_cvtsi128_si32(sum);
    for (; i < n; ++i) total += a[i] * b[i];
    return total;
}

// A block is two SSE2 vectors of eight values, and each has a sum of its own, so the two chains of
// additions overlap. The shuffles at the end add up four lanes as Sum8 does after its first
// halving.
std::int32_t Dot16Sse2(const std::int16_t* a, const std::int16_t* b, std::size_t blocks)
{
    __m128i sum0 = _mm_setzero_si128(), sum1 = _mm_setzero_si128();
    for (std::size_t k = 0; k < blocks; ++k) {
        const auto* pa = reinterpret_cast<const __m128i*>(a + k * kBlock);
        const auto* pb = reinterpret_cast<const __m128i*>(b + k * kBlock);
        sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(_mm_loadu_si128(pa), _mm_loadu_si128(pb)));
        sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(_mm_loadu_si128(pa + 1), _mm_loadu_si128(pb + 1)));
    }
    __m128i sum = _mm_add_epi32(sum0, sum1);
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return _mm_cvtsi128_si32(sum);
}

// The same wrapping 16-bit update as AddScaled16Avx2, over 2 * blocks vectors of eight values.
void AddScaled16Sse2(std::int16_t* m, const std::int16_t* x, std::int16_t delta, std::size_t blocks)
{
    const __m128i d = _mm_set1_epi16(delta);
    for (std::size_t k = 0; k < 2 * blocks; ++k) {
        auto* pm = reinterpret_cast<__m128i*>(m + k * 8);
        const auto* px = reinterpret_cast<const __m128i*>(x + k * 8);
        _mm_storeu_si128(pm, _mm_add_epi16(_mm_loadu_si128(pm), _mm_mullo_epi16(_mm_loadu_si128(px), d)));
    }
}

// The 32-bit products of 16-bit numbers from the low and high halves of SSE2's 16-bit multiplies.
void AddColumns32Sse2(std::int32_t* h, const std::int16_t* const* columns, const std::int16_t* deltas, std::size_t count,
                      std::size_t blocks)
{
    for (std::size_t k = 0; k < 2 * blocks; ++k) {
        auto* ph = reinterpret_cast<__m128i*>(h + k * 8);
        __m128i low = _mm_loadu_si128(ph), high = _mm_loadu_si128(ph + 1);
        for (std::size_t c = 0; c < count; ++c) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns[c] + k * 8));
            const __m128i d = _mm_set1_epi16(deltas[c]);
            // 300 * 300 = 90000 is 1 * 65536 + 24464, so product_low holds 24464 and product_high
            // 1. Interleaving the two places each high half above its low half, which makes whole
            // 32-bit products; mulhi must be the signed form for negative ones to come out right.
            const __m128i product_low = _mm_mullo_epi16(w, d), product_high = _mm_mulhi_epi16(w, d);
            low = _mm_add_epi32(low, _mm_unpacklo_epi16(product_low, product_high));
            high = _mm_add_epi32(high, _mm_unpackhi_epi16(product_low, product_high));
        }
        _mm_storeu_si128(ph, low);
        _mm_storeu_si128(ph + 1, high);
    }
}

// SSE2 has no byte widening or sign: bytes widen by unpacking with themselves and shifting, and
// a sign of -1 is (w ^ -1) - -1.
void AddByteColumnsSse2(std::int32_t* h, const std::int8_t* const* columns, const std::int8_t* signs, std::size_t count,
                        std::int32_t scale, std::int32_t offset, std::size_t blocks)
{
    // scale is narrowed to 16 bits for the 16-bit multiplies below, so it must lie within -32768
    // to 32767.
    const __m128i scales = _mm_set1_epi16(static_cast<std::int16_t>(scale)), offsets = _mm_set1_epi32(offset);
    for (std::size_t k = 0; k < blocks; ++k) {
        __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
        for (std::size_t c = 0; c < count; ++c) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns[c] + k * kBlock));
            // flip is -1 or 0 in every lane. For w = 5 and flip = -1 the exclusive or gives -6 and
            // subtracting -1 gives -5; with flip = 0 both steps leave w as it is.
            const __m128i flip = _mm_set1_epi16(static_cast<std::int16_t>(signs[c] < 0 ? -1 : 0));
            low = _mm_add_epi16(low, _mm_sub_epi16(_mm_xor_si128(_mm_srai_epi16(_mm_unpacklo_epi8(w, w), 8), flip), flip));
            high = _mm_add_epi16(high, _mm_sub_epi16(_mm_xor_si128(_mm_srai_epi16(_mm_unpackhi_epi8(w, w), 8), flip), flip));
        }
        // The 32-bit products of the 16-bit sums by scale, as AddColumns32Sse2 makes them.
        const __m128i sums[2] = {low, high};
        // low holds the sums of the block's first eight neurons and high those of its last eight;
        // each half spreads over two vectors of four net inputs.
        for (int half = 0; half < 2; ++half) {
            const __m128i product_low = _mm_mullo_epi16(sums[half], scales), product_high = _mm_mulhi_epi16(sums[half], scales);
            const __m128i first = _mm_unpacklo_epi16(product_low, product_high), second = _mm_unpackhi_epi16(product_low, product_high);
            auto* ph = reinterpret_cast<__m128i*>(h + k * kBlock + 8 * half);
            _mm_storeu_si128(ph, _mm_add_epi32(_mm_loadu_si128(ph), _mm_add_epi32(first, offsets)));
            _mm_storeu_si128(ph + 1, _mm_add_epi32(_mm_loadu_si128(ph + 1), _mm_add_epi32(second, offsets)));
        }
    }
}

// Follows the steps of ChangesAvx2 with 16 neurons to a vector. The packs need no reordering
// afterwards, because an SSE2 vector is a single 128-bit half.
std::size_t ChangesSse2(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep, std::int8_t tied,
                        std::uint32_t* changes, bool first)
{
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1), offs = _mm_set1_epi8(off), ties = _mm_set1_epi8(tied);
    std::size_t count = 0, i = 0;
    for (; i + 16 <= n; i += 16) {
        const auto* ph = reinterpret_cast<const __m128i*>(h + i);
        __m128i hs[4];
        for (int k = 0; k < 4; ++k) hs[k] = _mm_loadu_si128(ph + k);
        const __m128i pos = _mm_packs_epi16(_mm_packs_epi32(_mm_cmpgt_epi32(hs[0], zero), _mm_cmpgt_epi32(hs[1], zero)),
                                            _mm_packs_epi32(_mm_cmpgt_epi32(hs[2], zero), _mm_cmpgt_epi32(hs[3], zero)));
        const __m128i neg = _mm_packs_epi16(_mm_packs_epi32(_mm_cmplt_epi32(hs[0], zero), _mm_cmplt_epi32(hs[1], zero)),
                                            _mm_packs_epi32(_mm_cmplt_epi32(hs[2], zero), _mm_cmplt_epi32(hs[3], zero)));
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i v = keep ? now : ties;
        // SSE2 has no blend by mask, so the bits are picked by hand: offs where neg is set, and
        // the earlier v elsewhere.
        v = _mm_or_si128(_mm_and_si128(neg, offs), _mm_andnot_si128(neg, v));
        v = _mm_or_si128(_mm_and_si128(pos, one), _mm_andnot_si128(pos, v));
        // Only the low 16 bits stand for neurons; the mask drops the ones that the inversion sets
        // above them.
        auto differ = static_cast<std::uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(v, now))) & 0xFFFFu;
        for (; differ != 0; differ &= differ - 1)
            changes[count++] = static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(__builtin_ctz(differ));
        if (first && count > 0) return 1;
    }
    return ChangesFrom(i, h, s, n, off, keep, tied, changes, count, first);
}

void Products16Sse2(const std::int16_t* x, std::size_t rows, const std::int16_t* v, std::size_t blocks, std::int32_t* out)
{
    for (std::size_t r = 0; r < rows; ++r) out[r] = Dot16Sse2(x + r * blocks * kBlock, v, blocks);
}

// The continuous memory's kernels, in the order that kernels.h fixes: AVX2's vectors hold four
// doubles, so a dot product's eight sums are two of them, lanes 0-3 and 4-7.
__attribute__((target("avx2"))) inline __m256d Widen4(const double* x) { return _mm256_loadu_pd(x); }
// Each float, like each 8-bit value, is exact as a double, so widening adds no rounding and the
// stored type affects only what was stored.
__attribute__((target("avx2"))) inline __m256d Widen4(const float* x) { return _mm256_cvtps_pd(_mm_loadu_ps(x)); }
__attribute__((target("avx2"))) inline __m256d Widen4(const std::int8_t* x)
{
    std::int32_t bytes;
    // Reads four bytes and no more, which keeps the last group of a row within the row.
    std::memcpy(&bytes, x, sizeof bytes);
    return _mm256_cvtepi32_pd(_mm_cvtepi8_epi32(_mm_cvtsi32_si128(bytes)));
}

// ROWS rows at a time, each part of v loaded once for all of them, 2 ROWS sums in flight.
template <std::size_t kRows, typename Value>
__attribute__((target("avx2"))) void DotRowsAvx2(const Value* x, const double* v, std::size_t n, double* out)
{
    const std::size_t whole = Whole(n);
    __m256d low[kRows], high[kRows];
    // Each row has its own pair of vectors, low for sums 0 to 3 and high for sums 4 to 7, so rows
    // never mix.
    for (std::size_t k = 0; k < kRows; ++k) low[k] = high[k] = _mm256_setzero_pd();
    for (std::size_t i = 0; i < whole; i += 8) {
        const __m256d v_low = _mm256_loadu_pd(v + i), v_high = _mm256_loadu_pd(v + i + 4);
        for (std::size_t k = 0; k < kRows; ++k) {
            low[k] = _mm256_add_pd(low[k], _mm256_mul_pd(Widen4(x + k * n + i), v_low));
            high[k] = _mm256_add_pd(high[k], _mm256_mul_pd(Widen4(x + k * n + i + 4), v_high));
        }
    }
    for (std::size_t k = 0; k < kRows; ++k) {
        double s[8];
        _mm256_storeu_pd(s, low[k]);
        _mm256_storeu_pd(s + 4, high[k]);
        // The lanes are spilled in the order of the sums, as FinishDot expects them, and it then
        // adds the row's terms from whole on.
        out[k] = FinishDot(s, x + k * n, v, whole, n);
    }
}

// Rows go in fours and then singly: 6 rows are one group of four and two single ones. A row's
// result does not depend on its group, since both sizes run the same additions for it.
template <typename Value>
__attribute__((target("avx2"))) void DotsAvx2(const Value* x, std::size_t rows, const double* v, std::size_t n, double* out)
{
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) DotRowsAvx2<4>(x + r * n, v, n, out + r);
    for (; r < rows; ++r) DotRowsAvx2<1>(x + r * n, v, n, out + r);
}

template <typename Value>
__attribute__((target("avx2"))) void AddRowsAvx2(double* sum, const Value* const* rows, const double* w, std::size_t count,
                                                 std::size_t n)
{
    const std::size_t whole = Whole(n);
    // Room for one batch from InBatches, so count may be at most 4.
    __m256d weight[4];
    for (std::size_t c = 0; c < count; ++c) weight[c] = _mm256_set1_pd(w[c]);
    for (std::size_t i = 0; i < whole; i += 8) {
        __m256d low = _mm256_loadu_pd(sum + i), high = _mm256_loadu_pd(sum + i + 4);
        // Each element adds its rows one after another in the order of the batch. Summing the
        // weighed rows first and adding them to sum afterwards would round differently.
        for (std::size_t c = 0; c < count; ++c) {
            low = _mm256_add_pd(low, _mm256_mul_pd(weight[c], Widen4(rows[c] + i)));
            high = _mm256_add_pd(high, _mm256_mul_pd(weight[c], Widen4(rows[c] + i + 4)));
        }
        _mm256_storeu_pd(sum + i, low);
        _mm256_storeu_pd(sum + i + 4, high);
    }
    AddRowsFrom(whole, sum, rows, w, count, n);
}

// Neither this function nor the lambda carries the target attribute: the AVX2 code is all in
// AddRowsAvx2, which is entered once for each batch.
template <typename Value>
void AddWeighedAvx2(double* sum, const Value* x, const double* w, std::size_t rows, std::size_t n)
{
    InBatches(x, w, rows, n, [&](const Value* const* batch, const double* weights, std::size_t count) {
        AddRowsAvx2(sum, batch, weights, count, n);
    });
}

// AVX-512's vectors hold eight doubles: a dot product's eight sums are one of them. (The widenings
// are written with all eight lanes masked in: the plain forms start from an undefined vector,
// which g++ 12 takes for an uninitialized one.)
__attribute__((target("avx512f"))) inline __m512d Widen8To512(const double* x) { return _mm512_loadu_pd(x); }
__attribute__((target("avx512f"))) inline __m512d Widen8To512(const float* x)
{
    return _mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(x));
}
__attribute__((target("avx512f"))) inline __m512d Widen8To512(const std::int8_t* x)
{
    std::int64_t bytes;
    // Reads exactly eight bytes, one for each lane of the result.
    std::memcpy(&bytes, x, sizeof bytes);
    return _mm512_maskz_cvtepi32_pd(0xFF, _mm256_cvtepi8_epi32(_mm_cvtsi64_si128(bytes)));
}

template <std::size_t kRows, typename Value>
__attribute__((target("avx512f"))) void DotRowsAvx512(const Value* x, const double* v, std::size_t n, double* out)
{
    const std::size_t whole = Whole(n);
    __m512d sums[kRows];
    for (__m512d& sum : sums) sum = _mm512_setzero_pd();
    for (std::size_t i = 0; i < whole; i += 8) {
        // Eight values of v serve all kRows rows. Lane j of a row's vector gathers the terms whose
        // index leaves j when divided by 8, the same split as in the other widths.
        const __m512d vs = _mm512_loadu_pd(v + i);
        for (std::size_t k = 0; k < kRows; ++k) sums[k] = _mm512_add_pd(sums[k], _mm512_mul_pd(Widen8To512(x + k * n + i), vs));
    }
    for (std::size_t k = 0; k < kRows; ++k) {
        double s[8];
        _mm512_storeu_pd(s, sums[k]);
        out[k] = FinishDot(s, x + k * n, v, whole, n);
    }
}

// The same split into fours and single rows as DotsAvx2. It needs only AVX-512F, not the BW or
// VNNI parts that some integer kernels ask for.
template <typename Value>
__attribute__((target("avx512f"))) void DotsAvx512(const Value* x, std::size_t rows, const double* v, std::size_t n, double* out)
{
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) DotRowsAvx512<4>(x + r * n, v, n, out + r);
    for (; r < rows; ++r) DotRowsAvx512<1>(x + r * n, v, n, out + r);
}

template <typename Value>
__attribute__((target("avx512f"))) void AddRowsAvx512(double* sum, const Value* const* rows, const double* w, std::size_t count,
                                                      std::size_t n)
{
    const std::size_t whole = Whole(n);
    __m512d weight[4];
    for (std::size_t c = 0; c < count; ++c) weight[c] = _mm512_set1_pd(w[c]);
    for (std::size_t i = 0; i < whole; i += 8) {
        // One vector covers what AddRowsAvx2 does in low and high; each element still takes its
        // rows one at a time and in order.
        __m512d s = _mm512_loadu_pd(sum + i);
        for (std::size_t c = 0; c < count; ++c) s = _mm512_add_pd(s, _mm512_mul_pd(weight[c], Widen8To512(rows[c] + i)));
        _mm512_storeu_pd(sum + i, s);
    }
    AddRowsFrom(whole, sum, rows, w, count, n);
}

template <typename Value>
void AddWeighedAvx512(double* sum, const Value* x, const double* w, std::size_t rows, std::size_t n)
{
    InBatches(x, w, rows, n, [&](const Value* const* batch, const double* weights, std::size_t count) {
        AddRowsAvx512(sum, batch, weights, count, n);
    });
}

// SSE2's vectors hold two doubles: a dot product's eight sums are four of them.
using Pair = __m128d;
inline Pair PairZero() { return _mm_setzero_pd(); }
inline Pair PairSplat(double value) { return _mm_set1_pd(value); }
inline Pair PairLoad(const double* x) { return _mm_loadu_pd(x); }
inline void PairStore(double* x, Pair value) { _mm_storeu_pd(x, value); }
inline Pair PairAdd(Pair a, Pair b) { return _mm_add_pd(a, b); }
inline Pair PairMul(Pair a, Pair b) { return _mm_mul_pd(a, b); }
// Eight values widened to doubles, two in each pair.
inline void Widen8(const double* x, Pair* out)
{
    for (std::size_t j = 0; j < 4; ++j) out[j] = _mm_loadu_pd(x + 2 * j);
}
inline void Widen8(const float* x, Pair* out)
{
    const __m128 low = _mm_loadu_ps(x), high = _mm_loadu_ps(x + 4);
    out[0] = _mm_cvtps_pd(low);
    // cvtps_pd converts only the two lowest floats, so movehl first brings the upper two down.
    out[1] = _mm_cvtps_pd(_mm_movehl_ps(low, low));
    out[2] = _mm_cvtps_pd(high);
    out[3] = _mm_cvtps_pd(_mm_movehl_ps(high, high));
}
inline void Widen8(const std::int8_t* x, Pair* out)
{
    // Each byte copied into the top of a 32-bit lane, then shifted down with its sign.
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(x));
    // A byte b becomes bb, then bbbb in a 32-bit lane, and shifting right by 24 with sign leaves b
    // itself: 0xFE becomes 0xFEFEFEFE and then -2.
    const __m128i doubled = _mm_unpacklo_epi8(bytes, bytes);
    const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(doubled, doubled), 24);
    const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(doubled, doubled), 24);
    out[0] = _mm_cvtepi32_pd(low);
    // The conversion takes only the two lowest lanes; 0xEE copies lanes 2 and 3 down to them.
    out[1] = _mm_cvtepi32_pd(_mm_shuffle_epi32(low, 0xEE));
    out[2] = _mm_cvtepi32_pd(high);
    out[3] = _mm_cvtepi32_pd(_mm_shuffle_epi32(high, 0xEE));
}

// Starts as the widest set that the processor has, and UseVectors may change it later. It is an
// ordinary variable without a lock, so it must not be changed while another thread is in a kernel.
Vectors vectors_in_use = __builtin_cpu_supports("avx512f") ? Vectors::avx512
                         : __builtin_cpu_supports("avx2") ? Vectors::avx2
                                                          : Vectors::sse2;
// hebb's kernels take AVX2 where AVX-512 is in use, but for the byte columns (on BW's 16-bit
// lanes) and the products (with VNNI as well), which have AVX-512 kernels of their own.
bool Avx2() { return vectors_in_use == Vectors::avx2 || vectors_in_use == Vectors::avx512; }
// Asked once at startup. A processor can have AVX-512F without these extensions, so
// Vectors::avx512 alone does not allow the kernels that use them.
const bool kHasBw = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl"), kHasVnni = kHasBw && __builtin_cpu_supports("avx512vnni");
bool Avx512Bw() { return vectors_in_use == Vectors::avx512 && kHasBw; }

}  // namespace

// a and b each hold blocks * kBlock values, and the total must fit in 32 bits. With no blocks the
// result is 0.
std::int32_t Dot16(const std::int16_t* a, const std::int16_t* b, std::size_t blocks)
{
    return Avx2() ? Dot16Avx2(a, b, blocks) : Dot16Sse2(a, b, blocks);
}

// Unlike Dot16, n may be any number, since both kernels finish with a scalar tail. b's cells must
// be -1, 0 or 1 for the AVX2 kernel, which uses only their signs.
std::int32_t DotCells(const std::int8_t* a, const std::int8_t* b, std::size_t n)
{
    return Avx2() ? DotCellsAvx2(a, b, n) : DotCellsSse2(a, b, n);
}

void GroupTimes(const double* w, std::size_t rows, std::size_t n, const std::int8_t* s, double* h)
{
    // The AVX2 kernel is written for a full group, so a shorter one, such as the last of a matrix,
    // goes to the plain loop.
    if (Avx2() && rows == kGroup) GroupTimesAvx2(w, n, s, h);
    else GroupTimesPlain(w, rows, n, s, h);
}

void Products16(const std::int16_t* x, std::size_t rows, const std::int16_t* v, std::size_t blocks, std::int32_t* out)
{
    // The widest kernel is tested first, because Avx2() is true for Vectors::avx512 as well.
    // Without BW, VL or VNNI the call falls to the AVX2 kernel.
    if (Avx512Bw() && kHasVnni) Products16Avx512(x, rows, v, blocks, out);
    else if (Avx2()) Products16Avx2(x, rows, v, blocks, out);
    else Products16Sse2(x, rows, v, blocks, out);
}

void AddScaled16(std::int16_t* m, const std::int16_t* x, std::int16_t delta, std::size_t blocks)
{
    if (Avx2()) AddScaled16Avx2(m, x, delta, blocks);
    else AddScaled16Sse2(m, x, delta, blocks);
}

void AddColumns32(std::int32_t* h, const std::int16_t* const* columns, const std::int16_t* deltas, std::size_t count,
                  std::size_t blocks)
{
    if (Avx2()) AddColumns32Avx2(h, columns, deltas, count, blocks);
    else AddColumns32Sse2(h, columns, deltas, count, blocks);
}

void AddByteColumns(std::int32_t* h, const std::int8_t* const* columns, const std::int8_t* signs, std::size_t count,
                    std::int32_t scale, std::int32_t offset, std::size_t blocks)
{
    // Needs BW and VL but not VNNI, so a processor can take the AVX-512 kernel here and the AVX2
    // one in Products16.
    if (Avx512Bw()) AddByteColumnsAvx512(h, columns, signs, count, scale, offset, blocks);
    else if (Avx2()) AddByteColumnsAvx2(h, columns, signs, count, scale, offset, blocks);
    else AddByteColumnsSse2(h, columns, signs, count, scale, offset, blocks);
}

void Unsettled(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int32_t p, std::int32_t margin, std::int8_t off,
               std::uint64_t* bits)
{
    // The kernels only set bits, so the words are cleared first. n = 65 takes 2 words, and the 63
    // unused bits of the second stay 0.
    std::fill_n(bits, (n + 63) / 64, std::uint64_t{0});
    // There is no SSE2 kernel for this: below AVX2 the scalar loop does all the neurons.
    if (Avx2()) UnsettledAvx2(h, s, n, p, margin, off, bits);
    else UnsettledFrom(0, h, s, n, p, margin, off, bits);
}

// Returns how many neurons would change and lists them in ascending order. s itself is not
// altered, so each decision is made against the same state.
std::size_t Changes(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep, std::int8_t tied,
                    std::uint32_t* changes)
{
    return Avx2() ? ChangesAvx2(h, s, n, off, keep, tied, changes, false) : ChangesSse2(h, s, n, off, keep, tied, changes, false);
}

std::size_t FirstChange(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep, std::int8_t tied)
{
    // 32 entries rather than one: ChangesAvx2 writes all changes of its first vector with a change
    // before it stops.
    std::uint32_t changes[32];
    const std::size_t count =
        Avx2() ? ChangesAvx2(h, s, n, off, keep, tied, changes, true) : ChangesSse2(h, s, n, off, keep, tied, changes, true);
    // The list is ascending, so changes[0] is the lowest index; n means that no neuron would
    // change.
    return count > 0 ? changes[0] : n;
}

#elif defined(__wasm_simd128__)

// WebAssembly SIMD: 128-bit vectors, with a 16-bit dot product of its own; decisions four
// neurons at a time.
// Cells' products summed as the compiler vectorizes them.
std::int32_t DotCells(const std::int8_t* a, const std::int8_t* b, std::size_t n)
{
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

std::int32_t Dot16(const std::int16_t* a, const std::int16_t* b, std::size_t blocks)
{
    v128_t sum0 = wasm_i32x4_splat(0), sum1 = wasm_i32x4_splat(0);
    for (std::size_t k = 0; k < blocks; ++k) {
        const std::int16_t* pa = a + k * kBlock;
        const std::int16_t* pb = b + k * kBlock;
        // The dot product multiplies eight pairs and adds neighbours into four 32-bit lanes, as
        // madd does on x86, so a block of sixteen values takes one step for each sum.
        sum0 = wasm_i32x4_add(sum0, wasm_i32x4_dot_i16x8(wasm_v128_load(pa), wasm_v128_load(pb)));
        sum1 = wasm_i32x4_add(sum1, wasm_i32x4_dot_i16x8(wasm_v128_load(pa + 8), wasm_v128_load(pb + 8)));
    }
    const v128_t sum = wasm_i32x4_add(sum0, sum1);
    return wasm_i32x4_extract_lane(sum, 0) + wasm_i32x4_extract_lane(sum, 1) + wasm_i32x4_extract_lane(sum, 2) +
           wasm_i32x4_extract_lane(sum, 3);
}

void AddScaled16(std::int16_t* m, const std::int16_t* x, std::int16_t delta, std::size_t blocks)
{
    const v128_t d = wasm_i16x8_splat(delta);
    // Products and sums keep their low 16 bits, so the wrapping is the same as in the x86 kernels.
    for (std::size_t k = 0; k < 2 * blocks; ++k)
        wasm_v128_store(m + k * 8, wasm_i16x8_add(wasm_v128_load(m + k * 8), wasm_i16x8_mul(wasm_v128_load(x + k * 8), d)));
}

void AddColumns32(std::int32_t* h, const std::int16_t* const* columns, const std::int16_t* deltas, std::size_t count,
                  std::size_t blocks)
{
    for (std::size_t k = 0; k < 2 * blocks; ++k) {
        v128_t low = wasm_v128_load(h + k * 8), high = wasm_v128_load(h + k * 8 + 4);
        for (std::size_t c = 0; c < count; ++c) {
            const v128_t w = wasm_v128_load(columns[c] + k * 8), d = wasm_i16x8_splat(deltas[c]);
            // extmul gives full 32-bit products of the low or high four lanes directly, with no
            // need to join halves as in SSE2.
            low = wasm_i32x4_add(low, wasm_i32x4_extmul_low_i16x8(w, d));
            high = wasm_i32x4_add(high, wasm_i32x4_extmul_high_i16x8(w, d));
        }
        wasm_v128_store(h + k * 8, low);
        wasm_v128_store(h + k * 8 + 4, high);
    }
}

// Two rows at a time, each block of v loaded once for both.
void Products16(const std::int16_t* x, std::size_t rows, const std::int16_t* v, std::size_t blocks, std::int32_t* out)
{
    const std::size_t stride = blocks * kBlock;
    std::size_t r = 0;
    for (; r + 2 <= rows; r += 2) {
        const std::int16_t* a = x + r * stride;
        const std::int16_t* b = a + stride;
        v128_t sum_a = wasm_i32x4_splat(0), sum_b = wasm_i32x4_splat(0);
        for (std::size_t k = 0; k < 2 * blocks; ++k) {
            const v128_t w = wasm_v128_load(v + k * 8);
            sum_a = wasm_i32x4_add(sum_a, wasm_i32x4_dot_i16x8(wasm_v128_load(a + k * 8), w));
            sum_b = wasm_i32x4_add(sum_b, wasm_i32x4_dot_i16x8(wasm_v128_load(b + k * 8), w));
        }
        out[r] = wasm_i32x4_extract_lane(sum_a, 0) + wasm_i32x4_extract_lane(sum_a, 1) + wasm_i32x4_extract_lane(sum_a, 2) +
                 wasm_i32x4_extract_lane(sum_a, 3);
        out[r + 1] = wasm_i32x4_extract_lane(sum_b, 0) + wasm_i32x4_extract_lane(sum_b, 1) + wasm_i32x4_extract_lane(sum_b, 2) +
                     wasm_i32x4_extract_lane(sum_b, 3);
    }
    // With an odd number of rows the last one has no partner and goes through Dot16.
    if (r < rows) out[r] = Dot16(x + r * stride, v, blocks);
}

namespace {

// Four values of s, one to a 32-bit lane.
v128_t Lanes(const std::int8_t* s)
{
    // Copies just four bytes, so Lanes may be used up to the very end of s.
    std::int32_t four;
    __builtin_memcpy(&four, s, 4);
    // The four bytes sit in lane 0 and are widened twice with their signs, from 8 to 16 and from
    // 16 to 32 bits.
    return wasm_i32x4_extend_low_i16x8(wasm_i16x8_extend_low_i8x16(wasm_i32x4_make(four, 0, 0, 0)));
}

// Which of neurons i..i+3 would change, as bits 0..3: Changes' rule, four lanes at a time.
std::uint32_t ChangeMask(const std::int32_t* h, const std::int8_t* s, std::size_t i, std::int8_t off, bool keep, std::int8_t tied)
{
    const v128_t zero = wasm_i32x4_splat(0), hs = wasm_v128_load(h + i), now = Lanes(s + i);
    v128_t v = keep ? now : wasm_i32x4_splat(tied);
    // bitselect takes its first operand where the mask is set and its second elsewhere, so a net
    // input of 0 passes both lines with its tie value.
    v = wasm_v128_bitselect(wasm_i32x4_splat(off), v, wasm_i32x4_lt(hs, zero));
    v = wasm_v128_bitselect(wasm_i32x4_splat(1), v, wasm_i32x4_gt(hs, zero));
    return static_cast<std::uint32_t>(wasm_i32x4_bitmask(wasm_i32x4_ne(v, now)));
}

}  // namespace

std::size_t Changes(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep, std::int8_t tied,
                    std::uint32_t* changes)
{
    std::size_t count = 0, i = 0;
    // Whole groups of four, lowest bit first, so the list stays ascending; the last n % 4 neurons
    // follow through ChangesFrom.
    for (; i + 4 <= n; i += 4)
        for (std::uint32_t differ = ChangeMask(h, s, i, off, keep, tied); differ != 0; differ &= differ - 1)
            changes[count++] = static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(__builtin_ctz(differ));
    return ChangesFrom(i, h, s, n, off, keep, tied, changes, count);
}

std::size_t FirstChange(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep, std::int8_t tied)
{
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        if (const std::uint32_t differ = ChangeMask(h, s, i, off, keep, tied); differ != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(differ));
    // One slot is enough: the vector loop returns its index directly, and ChangesFrom with first
    // stops after one entry.
    std::uint32_t change = 0;
    return ChangesFrom(i, h, s, n, off, keep, tied, &change, 0, true) > 0 ? change : n;
}

void Unsettled(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int32_t p, std::int32_t margin, std::int8_t off,
               std::uint64_t* bits)
{
    std::fill_n(bits, (n + 63) / 64, std::uint64_t{0});
    const v128_t ps = wasm_i32x4_splat(p), above = wasm_i32x4_splat(margin), below = wasm_i32x4_splat(-margin),
                 one = wasm_i32x4_splat(1), offs = wasm_i32x4_splat(off);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const v128_t now = Lanes(s + i), a = wasm_i32x4_sub(wasm_v128_load(h + i), wasm_i32x4_mul(ps, now));
        const v128_t settled = wasm_v128_or(wasm_v128_and(wasm_i32x4_gt(a, above), wasm_i32x4_eq(now, one)),
                                            wasm_v128_and(wasm_i32x4_lt(a, below), wasm_i32x4_eq(now, offs)));
        // Only bits 0 to 3 stand for neurons; the inversion sets the rest, which would otherwise
        // mark later neurons. As i is a multiple of 4, the four bits stay within one word.
        const auto unsettled = static_cast<std::uint64_t>(~wasm_i32x4_bitmask(settled) & 0xF);
        bits[i / 64] |= unsettled << (i % 64);
    }
    // i may be a multiple of 4 only here, which is enough: UnsettledFrom sets one bit at a time
    // and works from any index.
    UnsettledFrom(i, h, s, n, p, margin, off, bits);
}

namespace {

// No kernel in this branch reads it to choose a path; it serves only as the answer of
// VectorsAvailable and VectorsInUse.
Vectors vectors_in_use = Vectors::wasm;

}  // namespace

#else

// Elsewhere the lanes are written out, for the compiler to put into whatever vectors there are.
std::int32_t DotCells(const std::int8_t* a, const std::int8_t* b, std::size_t n)
{
    std::int32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

std::int32_t Dot16(const std::int16_t* a, const std::int16_t* b, std::size_t blocks)
{
    // One sum for each place in a block, so the inner loop has no dependence between its steps and
    // can become vector additions.
    std::int32_t lanes[kBlock] = {};
    for (std::size_t k = 0; k < blocks; ++k)
        for (std::size_t l = 0; l < kBlock; ++l) lanes[l] += a[k * kBlock + l] * b[k * kBlock + l];
    std::int32_t sum = 0;
    for (std::int32_t lane : lanes) sum += lane;
    return sum;
}

void AddScaled16(std::int16_t* m, const std::int16_t* x, std::int16_t delta, std::size_t blocks)
{
    // The arithmetic is done in int, where a 16-bit product plus m cannot overflow, and the cast
    // then keeps the low 16 bits, as the vector kernels do.
    for (std::size_t k = 0; k < blocks * kBlock; ++k) m[k] = static_cast<std::int16_t>(m[k] + x[k] * delta);
}

void AddColumns32(std::int32_t* h, const std::int16_t* const* columns, const std::int16_t* deltas, std::size_t count,
                  std::size_t blocks)
{
    // Goes column by column where the vector kernels go block by block; for integers the result is
    // the same. This version has no array of deltas and so no limit of its own on count.
    for (std::size_t c = 0; c < count; ++c)
        for (std::size_t k = 0; k < blocks * kBlock; ++k) h[k] += deltas[c] * columns[c][k];
}

namespace {

// With only one set of loops here there is nothing to choose, so this is just what the public
// functions report.
Vectors vectors_in_use = Vectors::plain;

}  // namespace

#endif

namespace {

#if defined(HOPFIELD_X86)

// The continuous memory's kernels on SSE2's vectors of two doubles, in the order that kernels.h
// fixes: a dot product's sum j is lane j % 2 of pair j / 2.
// ROWS rows at a time, each part of v loaded once for all of them.
template <std::size_t kRows, typename Value>
void DotRowsPairs(const Value* x, const double* v, std::size_t n, double* out)
{
    const std::size_t whole = Whole(n);
    // Vector j of a row holds sums 2 j and 2 j + 1, so storing the four in turn gives FinishDot
    // its eight sums in order.
    Pair sums[kRows][4];
    for (std::size_t k = 0; k < kRows; ++k)
        for (Pair& sum : sums[k]) sum = PairZero();
    for (std::size_t i = 0; i < whole; i += 8) {
        Pair vs[4];
        for (std::size_t j = 0; j < 4; ++j) vs[j] = PairLoad(v + i + 2 * j);
        for (std::size_t k = 0; k < kRows; ++k) {
            Pair xs[4];
            Widen8(x + k * n + i, xs);
            for (std::size_t j = 0; j < 4; ++j) sums[k][j] = PairAdd(sums[k][j], PairMul(xs[j], vs[j]));
        }
    }
    for (std::size_t k = 0; k < kRows; ++k) {
        double s[8];
        for (std::size_t j = 0; j < 4; ++j) PairStore(s + 2 * j, sums[k][j]);
        out[k] = FinishDot(s, x + k * n, v, whole, n);
    }
}

// Groups of four and then single rows, as in the AVX kernels; the group size does not touch the
// order of additions within a row.
template <typename Value>
void DotsPairs(const Value* x, std::size_t rows, const double* v, std::size_t n, double* out)
{
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) DotRowsPairs<4>(x + r * n, v, n, out + r);
    for (; r < rows; ++r) DotRowsPairs<1>(x + r * n, v, n, out + r);
}

// COUNT rows (a number the compiler knows, so that their weights stay in registers).
template <std::size_t kCount, typename Value>
void AddRowsPairs(double* sum, const Value* const* rows, const double* w, std::size_t n)
{
    const std::size_t whole = Whole(n);
    Pair weight[kCount];
    for (std::size_t c = 0; c < kCount; ++c) weight[c] = PairSplat(w[c]);
    for (std::size_t i = 0; i < whole; i += 8) {
        Pair sums[4];
        // The eight elements of sum stay in four vectors while all rows of the batch are added,
        // then go back to memory once.
        for (std::size_t j = 0; j < 4; ++j) sums[j] = PairLoad(sum + i + 2 * j);
        for (std::size_t c = 0; c < kCount; ++c) {
            Pair xs[4];
            Widen8(rows[c] + i, xs);
            for (std::size_t j = 0; j < 4; ++j) sums[j] = PairAdd(sums[j], PairMul(weight[c], xs[j]));
        }
        for (std::size_t j = 0; j < 4; ++j) PairStore(sum + i + 2 * j, sums[j]);
    }
    AddRowsFrom(whole, sum, rows, w, kCount, n);
}

template <typename Value>
void DotsIn(const Value* x, std::size_t rows, const double* v, std::size_t n, double* out)
{
    // Compared directly rather than through Avx2(), since these kernels have a full AVX-512 form
    // that needs only AVX-512F.
    if (vectors_in_use == Vectors::avx512) return DotsAvx512(x, rows, v, n, out);
    if (vectors_in_use == Vectors::avx2) return DotsAvx2(x, rows, v, n, out);
    DotsPairs(x, rows, v, n, out);
}

template <typename Value>
void AddWeighedIn(double* sum, const Value* x, const double* w, std::size_t rows, std::size_t n)
{
    if (vectors_in_use == Vectors::avx512) return AddWeighedAvx512(sum, x, w, rows, n);
    if (vectors_in_use == Vectors::avx2) return AddWeighedAvx2(sum, x, w, rows, n);
    InBatches(x, w, rows, n, [&](const Value* const* batch, const double* weights, std::size_t count) {
        // Turns the count known at run time into a template argument. The default stands for
        // exactly one row, since InBatches leaves out empty batches.
        switch (count) {
        case 4: return AddRowsPairs<4>(sum, batch, weights, n);
        case 3: return AddRowsPairs<3>(sum, batch, weights, n);
        case 2: return AddRowsPairs<2>(sum, batch, weights, n);
        default: return AddRowsPairs<1>(sum, batch, weights, n);
        }
    });
}

#else

// Elsewhere the kernels are written out in their order, lanes as arrays and the four rows of a
// weighed sum as one expression, for the compiler to put into vectors (WebAssembly SIMD in the
// browser): in V8 that runs faster than the same order in SIMD intrinsics.
template <typename Value>
void DotsIn(const Value* x, std::size_t rows, const double* v, std::size_t n, double* out)
{
    const std::size_t whole = Whole(n);
    for (std::size_t r = 0; r < rows; ++r) {
        const Value* row = x + r * n;
        double s[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        // Inner index k is the sum's number, so the terms are split into eight sums as in the
        // vector kernels, and FinishDot joins them in the same way.
        for (std::size_t i = 0; i < whole; i += 8)
            for (std::size_t k = 0; k < 8; ++k) s[k] += static_cast<double>(row[i + k]) * v[i + k];
        out[r] = FinishDot(s, row, v, whole, n);
    }
}

template <typename Value>
void AddWeighedIn(double* sum, const Value* x, const double* w, std::size_t rows, std::size_t n)
{
    InBatches(x, w, rows, n, [&](const Value* const* batch, const double* weights, std::size_t count) {
        // One to three rows go row by row over all n elements. Each element still takes its terms
        // in row order, so the result is rounded as it would be in a combined loop.
        if (count < 4) return AddRowsFrom(0, sum, batch, weights, count, n);
        const Value *x0 = batch[0], *x1 = batch[1], *x2 = batch[2], *x3 = batch[3];
        const double w0 = weights[0], w1 = weights[1], w2 = weights[2], w3 = weights[3];
        // The expression is read from the left, so the four products are added to sum[i] one after
        // another. Written with +=, the products would be added to each other first and the
        // rounding would differ from that of the other kernels.
        for (std::size_t i = 0; i < n; ++i)
            sum[i] = sum[i] + w0 * static_cast<double>(x0[i]) + w1 * static_cast<double>(x1[i]) +
                     w2 * static_cast<double>(x2[i]) + w3 * static_cast<double>(x3[i]);
    });
}

#endif

}  // namespace

// Gives out[r], the dot product of row r with v, for each of the rows. Rows of x are n values
// apart with no padding, unlike the whole blocks of Products16, and the arithmetic is in double
// whatever x is stored as.
void Dots(const double* x, std::size_t rows, const double* v, std::size_t n, double* out) { DotsIn(x, rows, v, n, out); }
void Dots(const float* x, std::size_t rows, const double* v, std::size_t n, double* out) { DotsIn(x, rows, v, n, out); }
void Dots(const std::int8_t* x, std::size_t rows, const double* v, std::size_t n, double* out) { DotsIn(x, rows, v, n, out); }

// Adds w[r] times row r to what sum already holds, so the caller must set sum to its starting
// value first. With no rows, or with all weights 0, sum stays as it was.
void AddWeighed(double* sum, const double* x, const double* w, std::size_t rows, std::size_t n)
{
    AddWeighedIn(sum, x, w, rows, n);
}
void AddWeighed(double* sum, const float* x, const double* w, std::size_t rows, std::size_t n)
{
    AddWeighedIn(sum, x, w, rows, n);
}
void AddWeighed(double* sum, const std::int8_t* x, const double* w, std::size_t rows, std::size_t n)
{
    AddWeighedIn(sum, x, w, rows, n);
}

std::vector<Vectors> VectorsAvailable()
{
#if defined(HOPFIELD_X86)
    // SSE2 is part of x86-64 itself, so it needs no question. The list runs from narrowest to
    // widest and reflects the processor, not the current choice, so it stays the same after
    // UseVectors.
    std::vector<Vectors> available = {Vectors::sse2};
    if (__builtin_cpu_supports("avx2")) available.push_back(Vectors::avx2);
    if (__builtin_cpu_supports("avx512f")) available.push_back(Vectors::avx512);
    return available;
#else
    return {vectors_in_use};
#endif
}

// Changes the choice for the whole process from the next call on. The value is taken without a
// check, so on x86-64 it must be one that VectorsAvailable lists: otherwise the kernels would run
// instructions that the processor lacks.
void UseVectors(Vectors vectors) { vectors_in_use = vectors; }

Vectors VectorsInUse() { return vectors_in_use; }

#if !defined(HOPFIELD_X86)
void GroupTimes(const double* w, std::size_t rows, std::size_t n, const std::int8_t* s, double* h)
{
    GroupTimesPlain(w, rows, n, s, h);
}

// Written out for the compiler's vectors (WebAssembly SIMD in the browser).
void AddByteColumns(std::int32_t* h, const std::int8_t* const* columns, const std::int8_t* signs, std::size_t count,
                    std::int32_t scale, std::int32_t offset, std::size_t blocks)
{
    for (std::size_t k = 0; k < blocks * kBlock; ++k) {
        // The columns are summed in 32 bits here, so the limit on count that the 16-bit sums set
        // in the x86 kernels does not arise in this loop.
        std::int32_t sum = 0;
        for (std::size_t c = 0; c < count; ++c) sum += signs[c] * columns[c][k];
        h[k] += scale * sum + offset;
    }
}
#endif

#if !defined(HOPFIELD_X86) && !defined(__wasm_simd128__)
void Unsettled(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int32_t p, std::int32_t margin, std::int8_t off,
               std::uint64_t* bits)
{
    std::fill_n(bits, (n + 63) / 64, std::uint64_t{0});
    // The scalar loop does all the neurons from 0, with the words cleared beforehand because it
    // only sets bits.
    UnsettledFrom(0, h, s, n, p, margin, off, bits);
}

void Products16(const std::int16_t* x, std::size_t rows, const std::int16_t* v, std::size_t blocks, std::int32_t* out)
{
    for (std::size_t r = 0; r < rows; ++r) out[r] = Dot16(x + r * blocks * kBlock, v, blocks);
}

std::size_t Changes(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep, std::int8_t tied,
                    std::uint32_t* changes)
{
    // Starting at neuron 0 with count 0 makes the scalar tail of the vector kernels do the whole
    // job, so ties and order follow the same code.
    return ChangesFrom(0, h, s, n, off, keep, tied, changes, 0);
}

std::size_t FirstChange(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep, std::int8_t tied)
{
    std::uint32_t change = 0;
    // ChangesFrom returns 0 or 1 here. The 0 that change starts with is a valid index, so the
    // returned count, not change, tells whether one was found.
    return ChangesFrom(0, h, s, n, off, keep, tied, &change, 0, true) > 0 ? change : n;
}
#endif

}  // namespace hopfield
