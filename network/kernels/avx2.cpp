// The AVX2 set: 256-bit vectors for every kernel. AVX2 is in every x86-64 processor since 2013-2015
// but not in the x86-64 baseline that the packages are built for, so each function is compiled for
// it alone and the set is chosen at run time where the processor has it.
// Compiled for x86-64 alone.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cstring>

#include <immintrin.h>

#include "kernels/order.h"
#include "kernels/set.h"

namespace hopfield::kernels {

namespace {

// The dot product of two runs of blocks * kBlock 16-bit numbers. The pointer steps need kBlock to
// be 16, the numbers in one 256-bit vector: pa + 1 is then block k + 1. The loads take any
// alignment. The 32-bit lanes wrap, so the result is exact whenever the full sum fits 32 bits,
// even if a partial sum did not. Zero blocks give 0.
__attribute__((target("avx2"))) std::int32_t Dot16Avx2(const std::int16_t* a, const std::int16_t* b, std::size_t blocks)
{
    // Two sums, so that an addition to one need not wait for the addition before it in the other.
    __m256i sum0 = _mm256_setzero_si256(), sum1 = _mm256_setzero_si256();
    std::size_t k = 0;
    for (; k + 2 <= blocks; k += 2) {
        const auto* pa = reinterpret_cast<const __m256i*>(a + k * kBlock);
        const auto* pb = reinterpret_cast<const __m256i*>(b + k * kBlock);
        sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(_mm256_loadu_si256(pa), _mm256_loadu_si256(pb)));
        sum1 = _mm256_add_epi32(sum1, _mm256_madd_epi16(_mm256_loadu_si256(pa + 1), _mm256_loadu_si256(pb + 1)));
    }
    // An odd number of blocks leaves one over: with 5 blocks the loop stops at k = 4 and this step
    // takes block 4 alone, since a further pair would read past both arrays.
    if (k < blocks) {
        const auto* pa = reinterpret_cast<const __m256i*>(a + k * kBlock);
        const auto* pb = reinterpret_cast<const __m256i*>(b + k * kBlock);
        sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(_mm256_loadu_si256(pa), _mm256_loadu_si256(pb)));
    }
    const __m256i sum = _mm256_add_epi32(sum0, sum1);
    // Eight lanes fold to four, then two, then one. 0x4E swaps the 64-bit halves and 0xB1 swaps
    // neighbouring lanes: (1, 2, 3, 4) plus (3, 4, 1, 2) is (4, 6, 4, 6), and plus (6, 4, 6, 4) it
    // holds 10 in each lane.
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    return _mm_cvtsi128_si32(half);
}

// a b is a with b's sign (b is -1, 0 or 1); pairs of bytes summed into 16 bits, which gather at
// most 2 a step, and into 32 bits before 2^14 steps could pass 2^15.
__attribute__((target("avx2"))) std::int32_t DotCellsAvx2(const std::int8_t* a, const std::int8_t* b, std::size_t n)
{
    // 2^13 steps of at most 2 each reach 16384, below the 16-bit limit of 32767. That bound needs
    // a to hold only -1, 0 and 1 as well; larger cells would call for fewer steps between
    // widenings.
    constexpr std::size_t kSteps = std::size_t{1} << 13;
    const __m256i ones8 = _mm256_set1_epi8(1), ones16 = _mm256_set1_epi16(1);
    __m256i sum = _mm256_setzero_si256();
    std::size_t i = 0;
    while (i + 32 <= n) {
        __m256i pairs = _mm256_setzero_si256();
        for (std::size_t step = 0; step < kSteps && i + 32 <= n; ++step, i += 32) {
            const __m256i products = _mm256_sign_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
            // The multiply-add of bytes takes its first operand as unsigned and its second as
            // signed, so the ones must come first and the signed products second.
            pairs = _mm256_add_epi16(pairs, _mm256_maddubs_epi16(ones8, products));
        }
        // Multiplying by ones adds neighbouring 16-bit sums into 32-bit lanes. This has to happen
        // before pairs starts again from zero on the next pass.
        sum = _mm256_add_epi32(sum, _mm256_madd_epi16(pairs, ones16));
    }
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    std::int32_t total = _mm_cvtsi128_si32(half);
    // The last n % 32 cells, which do not fill a vector; with n below 32 this loop does all the
    // work.
    for (; i < n; ++i) total += a[i] * b[i];
    return total;
}

// Eight vectors of four rows each, eight chains of additions whose latencies overlap.
__attribute__((target("avx2"))) void GroupTimesAvx2(const double* w, std::size_t n, const std::int8_t* s, double* h)
{
    // The eight vectors of four below are written out for exactly 32 rows, so another group size
    // must fail to compile here.
    static_assert(kGroup == 32);
    __m256d sum[8];
    for (__m256d& v : sum) v = _mm256_setzero_pd();
    // The group is stored column by column: w holds 32 weights for input j, then 32 for input j +
    // 1. Row r of the group therefore gathers w[32 * j + r] * s[j] over j, in the order of j.
    for (std::size_t j = 0; j < n; ++j, w += kGroup) {
        const __m256d sj = _mm256_set1_pd(s[j]);
        // Multiplication and addition stay separate, each with its own rounding. A fused
        // multiply-add would round once and could change the last bits of h.
        for (std::size_t k = 0; k < 8; ++k) sum[k] = _mm256_add_pd(sum[k], _mm256_mul_pd(_mm256_loadu_pd(w + 4 * k), sj));
    }
    // h is overwritten, not added to; with n = 0 it becomes all zeros.
    for (std::size_t k = 0; k < 8; ++k) _mm256_storeu_pd(h + 4 * k, sum[k]);
}

// Adds up the eight 32-bit lanes, with the same folding as at the end of Dot16Avx2 and the same
// wrapping.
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
    // Rows lie back to back in x, each filling whole blocks, so row r starts at r * stride.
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
    // An odd last row goes through the single-row kernel. Wrapping integer sums do not depend on
    // the order of addition, so it gets the same value that it would get in a pair.
    if (r < rows) out[r] = Dot16Avx2(x + r * stride, v, blocks);
}

// Adds delta times x to m in place. Products and sums keep their low 16 bits, so an entry comes
// out right whenever its final value fits, whatever the product does: -30000 + 300 * 200 has a
// product that wraps to -5536, yet the sum wraps back to 30000.
__attribute__((target("avx2"))) void AddScaled16Avx2(std::int16_t* m, const std::int16_t* x, std::int16_t delta, std::size_t blocks)
{
    const __m256i d = _mm256_set1_epi16(delta);
    for (std::size_t k = 0; k < blocks; ++k) {
        auto* pm = reinterpret_cast<__m256i*>(m + k * kBlock);
        const auto* px = reinterpret_cast<const __m256i*>(x + k * kBlock);
        _mm256_storeu_si256(pm, _mm256_add_epi16(_mm256_loadu_si256(pm), _mm256_mullo_epi16(_mm256_loadu_si256(px), d)));
    }
}

// Adds count columns, each times its own delta, to the 32-bit h. Every block of h is loaded and
// stored once for all the columns, not once per column. count must not pass kColumns, the size of
// d.
__attribute__((target("avx2"))) void AddColumns32Avx2(std::int32_t* h, const std::int16_t* const* columns,
                                                     const std::int16_t* deltas, std::size_t count, std::size_t blocks)
{
    __m256i d[kColumns];
    for (std::size_t c = 0; c < count; ++c) d[c] = _mm256_set1_epi32(deltas[c]);
    for (std::size_t k = 0; k < blocks; ++k) {
        auto* ph = reinterpret_cast<__m256i*>(h + k * kBlock);
        __m256i low = _mm256_loadu_si256(ph), high = _mm256_loadu_si256(ph + 1);
        for (std::size_t c = 0; c < count; ++c) {
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns[c] + k * kBlock));
            // The 16-bit entries are widened before the multiplication, because a product of two
            // of them can need up to 31 bits plus sign. Lanes 0-7 of the block go to low and lanes
            // 8-15 to high, matching the two vectors of h.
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
    // count must not pass kByteColumns, which sizes this array and also bounds the 16-bit sums
    // below.
    __m256i sign[kByteColumns];
    for (std::size_t c = 0; c < count; ++c) sign[c] = _mm256_set1_epi16(signs[c]);
    const __m256i scales = _mm256_set1_epi32(scale), offsets = _mm256_set1_epi32(offset);
    for (std::size_t k = 0; k < blocks; ++k) {
        __m256i sum = _mm256_setzero_si256();
        for (std::size_t c = 0; c < count; ++c) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns[c] + k * kBlock));
            // Only the sign of signs[c] counts: 1 adds the column, -1 subtracts it and 0 leaves it
            // out.
            sum = _mm256_add_epi16(sum, _mm256_sign_epi16(_mm256_cvtepi8_epi16(w), sign[c]));
        }
        auto* ph = reinterpret_cast<__m256i*>(h + k * kBlock);
        const __m256i low = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(sum));
        const __m256i high = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(sum, 1));
        // The scale is applied to the finished sum and the offset is added once per neuron, not
        // once per column. Entries 5 and -3 with signs 1 and -1 sum to 8; with scale 4 and offset
        // 10, h grows by 42.
        _mm256_storeu_si256(ph, _mm256_add_epi32(_mm256_loadu_si256(ph), _mm256_add_epi32(_mm256_mullo_epi32(low, scales), offsets)));
        _mm256_storeu_si256(ph + 1,
                            _mm256_add_epi32(_mm256_loadu_si256(ph + 1), _mm256_add_epi32(_mm256_mullo_epi32(high, scales), offsets)));
    }
}

// Lists, in ascending order, the neurons whose state differs from the one their net input calls
// for: 1 above zero, off below zero, and at exactly zero the present state if keep is set, else
// tied. It returns how many it listed and leaves s as it is.
__attribute__((target("avx2"))) std::size_t ChangesAvx2(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off,
                                                       bool keep, std::int8_t tied, std::uint32_t* changes, bool first)
{
    // After the packs, the eight 4-byte groups stand as inputs 0-3, 8-11, 16-19, 24-27, then 4-7,
    // 12-15, 20-23, 28-31. Taking groups 0, 4, 1, 5, 2, 6, 3, 7 puts them back in neuron order, so
    // that byte k belongs to neuron i + k.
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
        const __m256i neg = _mm256_permutevar8x32_epi32(
            _mm256_packs_epi16(_mm256_packs_epi32(_mm256_cmpgt_epi32(zero, hs[0]), _mm256_cmpgt_epi32(zero, hs[1])),
                               _mm256_packs_epi32(_mm256_cmpgt_epi32(zero, hs[2]), _mm256_cmpgt_epi32(zero, hs[3]))),
            order);
        const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        // Start from the answer for a zero net input, then overwrite the lanes whose sign is
        // known. neg and pos are never both set in one lane, so the order of the two blends does
        // not matter.
        __m256i v = keep ? now : ties;
        v = _mm256_blendv_epi8(v, offs, neg);
        v = _mm256_blendv_epi8(v, one, pos);
        auto differ = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, now)));
        // Each turn takes the lowest set bit and clears it: with i = 32 and bits 2 and 4 set, it
        // writes 34 and then 36.
        for (; differ != 0; differ &= differ - 1)
            changes[count++] = static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(__builtin_ctz(differ));
        // changes[0] is then the lowest differing neuron. The whole vector has already been
        // listed, so up to 32 entries may have been written although 1 is returned.
        if (first && count > 0) return 1;
    }
    // The last n % 32 neurons, with i as the place to start and count as the entries already
    // written.
    return ChangesFrom(i, h, s, n, off, keep, tied, changes, count, first);
}

// Eight neurons at a time, their bits from the signs of eight 32-bit lanes.
__attribute__((target("avx2"))) void UnsettledAvx2(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int32_t p,
                                                    std::int32_t margin, std::int8_t off, std::uint64_t* bits)
{
    // A neuron is settled if a = h - p s lies beyond the margin on the side of its state: above
    // margin for 1, below -margin for off. With h = 12, p = 5 and s = 1, a is 7: settled for
    // margin 3, but not for margin 7, as the comparisons are strict.
    const __m256i ps = _mm256_set1_epi32(p), above = _mm256_set1_epi32(margin), below = _mm256_set1_epi32(-margin),
                  one = _mm256_set1_epi32(1), offs = _mm256_set1_epi32(off);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::int64_t eight;
        // Copies exactly eight states, so the load neither reads past s + n nor needs alignment.
        __builtin_memcpy(&eight, s + i, 8);
        const __m256i now = _mm256_cvtepi8_epi32(_mm_cvtsi64_si128(eight));
        // p s by s's sign: s is -1, 0 or 1.
        const __m256i a = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i)), _mm256_sign_epi32(ps, now));
        const __m256i settled = _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi32(a, above), _mm256_cmpeq_epi32(now, one)),
                                                _mm256_and_si256(_mm256_cmpgt_epi32(below, a), _mm256_cmpeq_epi32(now, offs)));
        const auto unsettled = static_cast<std::uint64_t>(~_mm256_movemask_ps(_mm256_castsi256_ps(settled)) & 0xFF);
        // i is a multiple of 8, so the eight bits never straddle two words. They are OR-ed in,
        // which means that bits already set stay set: the caller has to clear the words first.
        bits[i / 64] |= unsettled << (i % 64);
    }
    UnsettledFrom(i, h, s, n, p, margin, off, bits);
}

// A group of 32 rows as eight vectors of four; a group of fewer rows (the last) as order.h's loop.
void GroupTimes(const double* w, std::size_t rows, std::size_t n, const std::int8_t* s, double* h)
{
    // GroupTimesAvx2 takes no row count and steps through 32 weights per input, so a shorter group
    // must not reach it: it would misread w and write past the group's end in h.
    if (rows == kGroup) GroupTimesAvx2(w, n, s, h);
    else GroupTimesPlain(w, rows, n, s, h);
}

// Sixteen lanes of a sum at a time, as four vectors kept in registers while every listed row's
// sixteen are added (a stretch of the rows read once for all the sums, while it is in the cache);
// whole stretches unmasked, the last one's lanes past n masked off.
template <bool kMasked>
__attribute__((target("avx2"))) inline void AddListedStretchAvx2(double* sums, std::size_t count, const double* x, std::size_t n,
                                                                std::size_t k0, const std::uint32_t* const* lists, const std::size_t* lengths)
{
    __m256i masks[4];
    for (std::size_t q = 0; q < 4; ++q) {
        const std::size_t at = k0 + 4 * q;
        // The arguments run from the highest lane to the lowest, so at < n comes last. With n = 18
        // and k0 = 16 the first mask has lanes 0 and 1 on, and the other three masks are empty.
        masks[q] = _mm256_set_epi64x(at + 3 < n ? -1 : 0, at + 2 < n ? -1 : 0, at + 1 < n ? -1 : 0, at < n ? -1 : 0);
    }
    const __m256i m0 = masks[0], m1 = masks[1], m2 = masks[2], m3 = masks[3];
#define load(at, m) (kMasked ? _mm256_maskload_pd(at, m) : _mm256_loadu_pd(at))
    // Each sum adds its listed rows in list order, and a row listed twice is added twice. An empty
    // list leaves the sum unchanged.
    for (std::size_t b = 0; b < count; ++b) {
        double* sum = sums + b * n + k0;
        __m256d s0 = load(sum, m0), s1 = load(sum + 4, m1), s2 = load(sum + 8, m2), s3 = load(sum + 12, m3);
        const std::uint32_t* list = lists[b];
        const std::size_t length = lengths[b];
        for (std::size_t r = 0; r < length; ++r) {
            const double* row = x + std::size_t{list[r]} * n + k0;
            s0 = _mm256_add_pd(s0, load(row, m0));
            s1 = _mm256_add_pd(s1, load(row + 4, m1));
            s2 = _mm256_add_pd(s2, load(row + 8, m2));
            s3 = _mm256_add_pd(s3, load(row + 12, m3));
        }
        // Sums lie n apart, so the lanes past n belong to the next sum, or lie beyond the array
        // for the last one. The masked store leaves them untouched.
        if (kMasked) {
            _mm256_maskstore_pd(sum, m0, s0);
            _mm256_maskstore_pd(sum + 4, m1, s1);
            _mm256_maskstore_pd(sum + 8, m2, s2);
            _mm256_maskstore_pd(sum + 12, m3, s3);
        } else {
            _mm256_storeu_pd(sum, s0);
            _mm256_storeu_pd(sum + 4, s1);
            _mm256_storeu_pd(sum + 8, s2);
            _mm256_storeu_pd(sum + 12, s3);
        }
    }
#undef load
}

__attribute__((target("avx2"))) void AddListedRowsAvx2(double* sums, std::size_t count, const double* x, std::size_t n,
                                                       const std::uint32_t* const* lists, const std::size_t* lengths)
{
    std::size_t k0 = 0;
    // With n = 40, full stretches start at 0 and 16, and the masked call takes the 8 lanes from 32
    // on. Each lane is its own chain of additions, so the split does not affect rounding.
    for (; k0 + 16 <= n; k0 += 16) AddListedStretchAvx2<false>(sums, count, x, n, k0, lists, lengths);
    if (k0 < n) AddListedStretchAvx2<true>(sums, count, x, n, k0, lists, lengths);
}

// The loop is AddCountsBody; where it is inlined here, it is compiled for this function's AVX2
// target. The target attribute does not carry over to a function called out of line.
__attribute__((target("avx2"))) void AddCountsAvx2(std::int32_t* sums, const std::uint16_t* row, int sign, std::size_t n)
{
    AddCountsBody(sums, row, sign, n);
}

__attribute__((target("avx2"))) void CovarianceChangesAvx2(const CovarianceScan& scan, const std::int32_t* sums,
                                                           const std::int32_t* r, const std::int32_t* s, std::size_t n,
                                                           std::int32_t* change)
{
    ChangesBody(scan, sums, r, s, n, change);
}

// The continuous memory's kernels, in the order that kernels.h fixes: AVX2's vectors hold four
// doubles, so a dot product's eight sums are two of them, lanes 0-3 and 4-7.
__attribute__((target("avx2"))) inline __m256d Widen4(const double* x) { return _mm256_loadu_pd(x); }
// Loads just four floats; each converts to double exactly.
__attribute__((target("avx2"))) inline __m256d Widen4(const float* x) { return _mm256_cvtps_pd(_mm_loadu_ps(x)); }
__attribute__((target("avx2"))) inline __m256d Widen4(const std::int8_t* x)
{
    // Four bytes go through an integer, so that nothing past x + 3 is read; a 16-byte load could
    // run off the end of the last row.
    std::int32_t bytes;
    std::memcpy(&bytes, x, sizeof bytes);
    return _mm256_cvtepi32_pd(_mm_cvtepi8_epi32(_mm_cvtsi32_si128(bytes)));
}

// ROWS rows at a time, each part of v loaded once for all of them, 2 ROWS sums in flight.
template <std::size_t kRows, typename Value>
__attribute__((target("avx2"))) void DotRowsAvx2(const Value* x, const double* v, std::size_t n, double* out)
{
    // The loop steps by 8 up to whole, so whole has to be a multiple of 8 no greater than n.
    const std::size_t whole = Whole(n);
    __m256d low[kRows], high[kRows];
    for (std::size_t k = 0; k < kRows; ++k) low[k] = high[k] = _mm256_setzero_pd();
    for (std::size_t i = 0; i < whole; i += 8) {
        const __m256d v_low = _mm256_loadu_pd(v + i), v_high = _mm256_loadu_pd(v + i + 4);
        for (std::size_t k = 0; k < kRows; ++k) {
            // Lane j of low and high together sums the elements j, j + 8, j + 16 and so on. Which
            // products meet in which lane decides the rounding, so a change of width or order here
            // can change the result.
            low[k] = _mm256_add_pd(low[k], _mm256_mul_pd(Widen4(x + k * n + i), v_low));
            high[k] = _mm256_add_pd(high[k], _mm256_mul_pd(Widen4(x + k * n + i + 4), v_high));
        }
    }
    for (std::size_t k = 0; k < kRows; ++k) {
        double s[8];
        _mm256_storeu_pd(s, low[k]);
        _mm256_storeu_pd(s + 4, high[k]);
        // The eight lane sums and the elements from whole on are joined in FinishDot, per row.
        out[k] = FinishDot(s, x + k * n, v, whole, n);
    }
}

template <typename Value>
__attribute__((target("avx2"))) void DotsAvx2(const Value* x, std::size_t rows, const double* v, std::size_t n, double* out)
{
    std::size_t r = 0;
    // Four rows keep eight sums in flight, which with the two parts of v fit AVX2's sixteen vector
    // registers. Seven rows go as one four and three singles; a row's additions run in the same
    // order either way, so its result does not depend on the grouping.
    for (; r + 4 <= rows; r += 4) DotRowsAvx2<4>(x + r * n, v, n, out + r);
    for (; r < rows; ++r) DotRowsAvx2<1>(x + r * n, v, n, out + r);
}

// Adds count weighted rows to sum in place. count may be at most 4, the size of weight. Each
// element takes its rows in the order of c, and that order is part of the rounding.
template <typename Value>
__attribute__((target("avx2"))) void AddRowsAvx2(double* sum, const Value* const* rows, const double* w, std::size_t count,
                                                 std::size_t n)
{
    const std::size_t whole = Whole(n);
    __m256d weight[4];
    for (std::size_t c = 0; c < count; ++c) weight[c] = _mm256_set1_pd(w[c]);
    for (std::size_t i = 0; i < whole; i += 8) {
        __m256d low = _mm256_loadu_pd(sum + i), high = _mm256_loadu_pd(sum + i + 4);
        for (std::size_t c = 0; c < count; ++c) {
            low = _mm256_add_pd(low, _mm256_mul_pd(weight[c], Widen4(rows[c] + i)));
            high = _mm256_add_pd(high, _mm256_mul_pd(weight[c], Widen4(rows[c] + i + 4)));
        }
        _mm256_storeu_pd(sum + i, low);
        _mm256_storeu_pd(sum + i + 4, high);
    }
    // The elements from whole to n, with the same rows and weights.
    AddRowsFrom(whole, sum, rows, w, count, n);
}

template <typename Value>
void AddWeighedAvx2(double* sum, const Value* x, const double* w, std::size_t rows, std::size_t n)
{
    // Each batch brings its own row pointers, weights and count, and count has to stay within
    // AddRowsAvx2's limit of 4. The batches all add to the same sum, one after another.
    InBatches(x, w, rows, n, [&](const Value* const* batch, const double* weights, std::size_t count) {
        AddRowsAvx2(sum, batch, weights, count, n);
    });
}

}  // namespace

const Set& Avx2()
{
    // The entries are matched to Set's members by position, so a kernel added or moved there must
    // be added or moved here too. The table is built once, on the first call, and the reference
    // stays valid afterwards. This function has no AVX2 target of its own; it is the calls through
    // the table that need the processor to have it.
    static const Set set = {Vectors::avx2,
                            Dot16Avx2,
                            Products16Avx2,
                            AddScaled16Avx2,
                            AddColumns32Avx2,
                            AddByteColumnsAvx2,
                            DotCellsAvx2,
                            ChangesAvx2,
                            UnsettledAvx2,
                            GroupTimes,
                            DotsAvx2<double>,
                            DotsAvx2<float>,
                            DotsAvx2<std::int8_t>,
                            AddWeighedAvx2<double>,
                            AddWeighedAvx2<float>,
                            AddWeighedAvx2<std::int8_t>,
                            AddListedRowsAvx2,
                            AddCountsAvx2,
                            CovarianceChangesAvx2};
    return set;
}

}  // namespace hopfield::kernels

#endif
