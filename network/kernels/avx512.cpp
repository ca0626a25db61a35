// The AVX-512 set: AVX2's kernels (set.h), with AVX-512's own for the continuous memory's sums (a
// dot product's eight sums are one vector), and where the processor has BW the byte columns on
// its 16-bit lanes, and with VNNI as well the 16-bit products.
// Compiled for x86-64 alone.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cstring>

#include <immintrin.h>

#include "kernels/order.h"
#include "kernels/set.h"

namespace hopfield::kernels {

namespace {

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
    // Two blocks fill one 512-bit vector of 32 values, so the steps below need kBlock to be 16.
    // Rows of x lie stride values apart: five blocks give a stride of 80 and two pairs, with one
    // block left for the tail.
    const std::size_t stride = blocks * kBlock, pairs = blocks / 2;
    const __mmask32 tail = blocks % 2 ? 0xFFFF : 0;  // an odd last block: the low half of a vector
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) {
        const std::int16_t* a = x + r * stride;
        __m512i sum[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
        for (std::size_t k = 0; k < pairs; ++k) {
            const __m512i w = _mm512_loadu_si512(v + 2 * k * kBlock);
            // Two neighbouring 16-bit products go into each 32-bit lane without saturating, so a
            // row's sums must fit in 32 bits.
            for (std::size_t q = 0; q < 4; ++q) sum[q] = _mm512_dpwssd_epi32(sum[q], _mm512_loadu_si512(a + q * stride + 2 * k * kBlock), w);
        }
        if (tail) {
            // The masked-out upper half is not read from memory and loads as zero, so it adds
            // nothing to the sums.
            const __m512i w = _mm512_maskz_loadu_epi16(tail, v + 2 * pairs * kBlock);
            for (std::size_t q = 0; q < 4; ++q)
                sum[q] = _mm512_dpwssd_epi32(sum[q], _mm512_maskz_loadu_epi16(tail, a + q * stride + 2 * pairs * kBlock), w);
        }
        for (std::size_t q = 0; q < 4; ++q) out[r + q] = _mm512_reduce_add_epi32(sum[q]);
    }
    // Up to three rows remain, such as the last two of ten. The sums are integers, so the order of
    // adding makes no difference between the two ways.
    const auto dot16 = Avx2().dot16;
    for (; r < rows; ++r) out[r] = dot16(x + r * stride, v, blocks);
}

// AVX-512 with BW: thirty-two neurons at a time from at (lanes: which of them), as
// AddByteColumnsAvx2 does sixteen.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void AddByteColumns32(std::int32_t* h, const std::int8_t* const* columns,
                                                                          const std::int8_t* signs, std::size_t count,
                                                                          __m512i scales, __m512i offsets, std::size_t at,
                                                                          __mmask32 lanes)
{
    // The bytes are summed in 16-bit lanes and scaled once at the end instead of once per column.
    // 255 columns of magnitude 128 come to 32640, which still fits; a larger count could wrap.
    __m512i sum = _mm512_setzero_si512();
    for (std::size_t c = 0; c < count; ++c) {
        const __m512i w = _mm512_cvtepi8_epi16(_mm256_maskz_loadu_epi8(lanes, columns[c] + at));
        // A sign of 0 would subtract like -1, so signs are expected to be +1 or -1.
        sum = signs[c] > 0 ? _mm512_add_epi16(sum, w) : _mm512_sub_epi16(sum, w);
    }
    // The sums are widened before the multiply because scale times a sum can exceed 16 bits. The
    // low sixteen lanes come first, matching the order of h.
    const __m512i halves[2] = {_mm512_cvtepi16_epi32(_mm512_castsi512_si256(sum)),
                               _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(sum, 1))};
    for (std::size_t half = 0; half < 2; ++half) {
        // With lanes 0xFFFF the second mask is 0, so that half neither reads nor writes h. In a
        // live lane, a sum of 3 with scale 2 and offset -1 adds 5 to h.
        const auto mask = static_cast<__mmask16>(lanes >> (16 * half));
        std::int32_t* ph = h + at + 16 * half;
        _mm512_mask_storeu_epi32(ph, mask, _mm512_add_epi32(_mm512_maskz_loadu_epi32(mask, ph),
                                                            _mm512_add_epi32(_mm512_mullo_epi32(halves[half], scales), offsets)));
    }
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) void AddByteColumnsAvx512(std::int32_t* h, const std::int8_t* const* columns,
                                                                              const std::int8_t* signs, std::size_t count,
                                                                              std::int32_t scale, std::int32_t offset,
                                                                              std::size_t blocks)
{
    // h and each column must reach blocks * kBlock entries. Three blocks make one full call at 0
    // and one at 32 that uses the lower sixteen lanes.
    const __m512i scales = _mm512_set1_epi32(scale), offsets = _mm512_set1_epi32(offset);
    const std::size_t pairs = blocks / 2;
    for (std::size_t k = 0; k < pairs; ++k) AddByteColumns32(h, columns, signs, count, scales, offsets, 2 * k * kBlock, 0xFFFFFFFFu);
    if (blocks % 2) AddByteColumns32(h, columns, signs, count, scales, offsets, 2 * pairs * kBlock, 0xFFFFu);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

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
    // Exactly eight bytes are read, so a full stretch at the end of a row does not read past it,
    // and memcpy asks for no alignment.
    std::int64_t bytes;
    std::memcpy(&bytes, x, sizeof bytes);
    return _mm512_maskz_cvtepi32_pd(0xFF, _mm256_cvtepi8_epi32(_mm_cvtsi64_si128(bytes)));
}

// Takes kRows consecutive rows of n values against v in one pass, loading each stretch of v once
// for all of them. Every row keeps its own sums, so kRows affects the speed and not which terms
// meet in a sum.
template <std::size_t kRows, typename Value>
__attribute__((target("avx512f"))) void DotRowsAvx512(const Value* x, const double* v, std::size_t n, double* out)
{
    const std::size_t whole = Whole(n);
    __m512d sums[kRows];
    for (__m512d& sum : sums) sum = _mm512_setzero_pd();
    for (std::size_t i = 0; i < whole; i += 8) {
        const __m512d vs = _mm512_loadu_pd(v + i);
        // Written as a multiply and then an add, which round twice; a fused multiply-add would
        // round once and could change the last bits.
        for (std::size_t k = 0; k < kRows; ++k) sums[k] = _mm512_add_pd(sums[k], _mm512_mul_pd(Widen8To512(x + k * n + i), vs));
    }
    for (std::size_t k = 0; k < kRows; ++k) {
        // Lane i % 8 holds the products of index i, so s[3] has those of 3, 11, 19 and so on.
        // FinishDot gets whole and n as the bounds of the values not yet added.
        double s[8];
        _mm512_storeu_pd(s, sums[k]);
        out[k] = FinishDot(s, x + k * n, v, whole, n);
    }
}

template <typename Value>
__attribute__((target("avx512f"))) void DotsAvx512(const Value* x, std::size_t rows, const double* v, std::size_t n, double* out)
{
    // Seven rows go as one group of four and three single ones.
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4) DotRowsAvx512<4>(x + r * n, v, n, out + r);
    for (; r < rows; ++r) DotRowsAvx512<1>(x + r * n, v, n, out + r);
}

// Adds w[c] times rows[c] to sum for each c below count. count may be at most 4, the size of
// weight.
template <typename Value>
__attribute__((target("avx512f"))) void AddRowsAvx512(double* sum, const Value* const* rows, const double* w, std::size_t count,
                                                      std::size_t n)
{
    const std::size_t whole = Whole(n);
    __m512d weight[4];
    for (std::size_t c = 0; c < count; ++c) weight[c] = _mm512_set1_pd(w[c]);
    for (std::size_t i = 0; i < whole; i += 8) {
        // The stretch of sum stays in a register while the rows are added in the order of c, and
        // is stored once. Changing that order could change the rounding.
        __m512d s = _mm512_loadu_pd(sum + i);
        for (std::size_t c = 0; c < count; ++c) s = _mm512_add_pd(s, _mm512_mul_pd(weight[c], Widen8To512(rows[c] + i)));
        _mm512_storeu_pd(sum + i, s);
    }
    AddRowsFrom(whole, sum, rows, w, count, n);
}

// AddListedRowsAvx2's order, thirty-two lanes at a time: whole stretches unmasked, the last one's
// lanes past n masked off.
template <bool kMasked>
__attribute__((target("avx512f"))) inline void AddListedStretchAvx512(double* sums, std::size_t count, const double* x, std::size_t n,
                                                                     std::size_t k0, const std::uint32_t* const* lists,
                                                                     const std::size_t* lengths)
{
    // For n = 45 and k0 = 32 the lanes are 8, 5, 0 and 0, giving masks 0xFF, 0x1F, 0 and 0. The
    // test at < n keeps the unsigned n - at from wrapping round.
    __mmask8 masks[4];
    for (std::size_t q = 0; q < 4; ++q) {
        const std::size_t at = k0 + 8 * q, lanes = at < n ? std::min<std::size_t>(8, n - at) : 0;
        masks[q] = static_cast<__mmask8>((1u << lanes) - 1u);
    }
    const __mmask8 m0 = masks[0], m1 = masks[1], m2 = masks[2], m3 = masks[3];
    constexpr std::size_t kAhead = 8;
// The template argument fixes the choice. The unmasked form ignores m and is right only when all
// 32 lanes lie below n.
#define load(at, m) (kMasked ? _mm512_maskz_loadu_pd(m, at) : _mm512_loadu_pd(at))
    for (std::size_t b = 0; b < count; ++b) {
        double* sum = sums + b * n + k0;
        // The 32 sums of list b stay in four registers over its whole length, so memory is written
        // once per list. An empty list stores back what was loaded, and a row listed twice is
        // added twice.
        __m512d s0 = load(sum, m0), s1 = load(sum + 8, m1), s2 = load(sum + 16, m2), s3 = load(sum + 24, m3);
        const std::uint32_t* list = lists[b];
        const std::size_t length = lengths[b];
        for (std::size_t r = 0; r < length; ++r) {
            const double* row = x + std::size_t{list[r]} * n + k0;
            // The rows are far apart in the cache's lines: the one kAhead on is asked for now.
            if (r + kAhead < length) {
                const char* next = reinterpret_cast<const char*>(x + std::size_t{list[r + kAhead]} * n + k0);
                // 256 bytes are the 32 doubles of this stretch. A prefetch does not fault, so it
                // may run past the row's end in the last stretch; the bound on r is needed because
                // list itself is read.
                for (std::size_t line = 0; line < 256; line += 64) _mm_prefetch(next + line, _MM_HINT_T0);
            }
            s0 = _mm512_add_pd(s0, load(row, m0));
            s1 = _mm512_add_pd(s1, load(row + 8, m1));
            s2 = _mm512_add_pd(s2, load(row + 16, m2));
            s3 = _mm512_add_pd(s3, load(row + 24, m3));
        }
        // Masked stores leave the doubles past n alone: they belong to the sums of the next list,
        // or lie beyond the array.
        if (kMasked) {
            _mm512_mask_storeu_pd(sum, m0, s0);
            _mm512_mask_storeu_pd(sum + 8, m1, s1);
            _mm512_mask_storeu_pd(sum + 16, m2, s2);
            _mm512_mask_storeu_pd(sum + 24, m3, s3);
        } else {
            _mm512_storeu_pd(sum, s0);
            _mm512_storeu_pd(sum + 8, s1);
            _mm512_storeu_pd(sum + 16, s2);
            _mm512_storeu_pd(sum + 24, s3);
        }
    }
#undef load
}

__attribute__((target("avx512f"))) void AddListedRowsAvx512(double* sums, std::size_t count, const double* x, std::size_t n,
                                                           const std::uint32_t* const* lists, const std::size_t* lengths)
{
    // Each stretch runs through all the lists before the next begins. n = 45 takes one unmasked
    // stretch at 0 and a masked one at 32; n = 64 takes two unmasked and no masked one.
    std::size_t k0 = 0;
    for (; k0 + 32 <= n; k0 += 32) AddListedStretchAvx512<false>(sums, count, x, n, k0, lists, lengths);
    if (k0 < n) AddListedStretchAvx512<true>(sums, count, x, n, k0, lists, lengths);
}

// Needs no target attribute, since the vector work is all in AddRowsAvx512. The batches must hold
// no more than the four rows that kernel has room for.
template <typename Value>
void AddWeighedAvx512(double* sum, const Value* x, const double* w, std::size_t rows, std::size_t n)
{
    InBatches(x, w, rows, n, [&](const Value* const* batch, const double* weights, std::size_t count) {
        AddRowsAvx512(sum, batch, weights, count, n);
    });
}

}  // namespace

// Built once, at the first call, from a copy of the AVX2 set, so an entry not replaced here keeps
// its AVX2 kernel. avx512f is not tested here: the caller must know the processor has it.
const Set& Avx512()
{
    static const Set set = [] {
        Set avx512 = Avx2();
        avx512.vectors = Vectors::avx512;
        avx512.dots_double = DotsAvx512<double>;
        avx512.dots_float = DotsAvx512<float>;
        avx512.dots_cells = DotsAvx512<std::int8_t>;
        avx512.add_weighed_double = AddWeighedAvx512<double>;
        avx512.add_weighed_float = AddWeighedAvx512<float>;
        avx512.add_weighed_cells = AddWeighedAvx512<std::int8_t>;
        avx512.add_listed_rows = AddListedRowsAvx512;
        // VL is asked for along with BW because the byte columns use a masked load of a 256-bit
        // vector.
        const bool bw = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
        if (bw) avx512.add_byte_columns = AddByteColumnsAvx512;
        if (bw && __builtin_cpu_supports("avx512vnni")) avx512.products16 = Products16Avx512;
        return avx512;
    }();
    return set;
}

}  // namespace hopfield::kernels

#endif
