// The SSE2 set, which every x86-64 processor has: 16-bit products summed in pairs, sixteen
// decisions at a time, and the continuous memory's sums on vectors of two doubles; the rest is the
// plain set's.
// Compiled for x86-64 alone.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>

#include "kernels/order.h"
#include "kernels/set.h"

namespace hopfield::kernels {

namespace {

// Bytes widened to 16 bits with their signs (each copied into the top of a lane, then shifted
// down), multiplied and summed in pairs into 32 bits.
std::int32_t DotCellsSse2(const std::int8_t* a, const std::int8_t* b, std::size_t n)
{
    __m128i sum = _mm_setzero_si128();
    std::size_t i = 0;
    // Sixteen cells a step into four 32-bit partial sums; with n = 20 one step runs and cells 16
    // to 19 are left to the scalar loop below.
    for (; i + 16 <= n; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        // The byte -2 is 0xFE, doubled to 0xFEFE, and the arithmetic shift by 8 leaves 0xFFFE,
        // which is -2 in 16 bits. The unpacklo line takes cells 0 to 7 of the step, the unpackhi
        // line cells 8 to 15.
        const __m128i low = _mm_madd_epi16(_mm_srai_epi16(_mm_unpacklo_epi8(va, va), 8), _mm_srai_epi16(_mm_unpacklo_epi8(vb, vb), 8));
        const __m128i high = _mm_madd_epi16(_mm_srai_epi16(_mm_unpackhi_epi8(va, va), 8), _mm_srai_epi16(_mm_unpackhi_epi8(vb, vb), 8));
        sum = _mm_add_epi32(sum, _mm_add_epi32(low, high));
    }
    // Folds four lanes into one: 0x4E swaps the 64-bit halves and 0xB1 swaps neighbours. Lanes 1,
    // 2, 3, 4 become 4, 6, 4, 6 and then 10 in each lane, so reading lane 0 gives the total.
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    std::int32_t total = _mm_cvtsi128_si32(sum);
    for (; i < n; ++i) total += a[i] * b[i];
    return total;
}

std::int32_t Dot16Sse2(const std::int16_t* a, const std::int16_t* b, std::size_t blocks)
{
    // One running sum for each half of a block. Integer addition gives the same total in whatever
    // order, so they can be joined at the end. The adds wrap silently, so the caller must keep the
    // dot product within 32 bits.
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

void AddScaled16Sse2(std::int16_t* m, const std::int16_t* x, std::int16_t delta, std::size_t blocks)
{
    const __m128i d = _mm_set1_epi16(delta);
    for (std::size_t k = 0; k < 2 * blocks; ++k) {
        auto* pm = reinterpret_cast<__m128i*>(m + k * 8);
        const auto* px = reinterpret_cast<const __m128i*>(x + k * 8);
        // Keeps the low 16 bits of product and sum, so results wrap modulo 65536: 300 * 300 =
        // 90000 is added as 24464. The weights must stay in 16-bit range for m to hold the true
        // value.
        _mm_storeu_si128(pm, _mm_add_epi16(_mm_loadu_si128(pm), _mm_mullo_epi16(_mm_loadu_si128(px), d)));
    }
}

// The 32-bit products of 16-bit numbers from the low and high halves of SSE2's 16-bit multiplies.
void AddColumns32Sse2(std::int32_t* h, const std::int16_t* const* columns, const std::int16_t* deltas, std::size_t count,
                      std::size_t blocks)
{
    // The stretch of eight sums is the outer loop and the columns the inner one, so h is loaded
    // and stored once a stretch however many columns there are. With count 0, h is written back
    // unchanged.
    for (std::size_t k = 0; k < 2 * blocks; ++k) {
        auto* ph = reinterpret_cast<__m128i*>(h + k * 8);
        __m128i low = _mm_loadu_si128(ph), high = _mm_loadu_si128(ph + 1);
        for (std::size_t c = 0; c < count; ++c) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns[c] + k * 8));
            const __m128i d = _mm_set1_epi16(deltas[c]);
            // Each 32-bit product is rebuilt from its halves: 300 * 300 = 90000 is 0x00015F90, so
            // product_low holds 0x5F90 and product_high 0x0001, and interleaving them low half
            // first gives the whole number. The high multiply is the signed one, which makes
            // negative products come out right as well.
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
    // The scale is cut to 16 bits because the multiplies below take 16-bit lanes, so it must fit
    // in them. The offset stays at 32 bits and is added once to each neuron, not once a column.
    const __m128i scales = _mm_set1_epi16(static_cast<std::int16_t>(scale)), offsets = _mm_set1_epi32(offset);
    for (std::size_t k = 0; k < blocks; ++k) {
        // The columns are summed in 16 bits before the single multiply by scale. A byte adds at
        // most 128 in size, so up to 255 columns fit whatever their values (255 * 128 = 32640);
        // larger counts depend on the cells being small.
        __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
        for (std::size_t c = 0; c < count; ++c) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns[c] + k * kBlock));
            // For a negative sign, 5 ^ -1 is -6, and taking away -1 gives -5. With flip 0 both
            // steps leave the value alone, so a sign of 0 counts as plus.
            const __m128i flip = _mm_set1_epi16(static_cast<std::int16_t>(signs[c] < 0 ? -1 : 0));
            low = _mm_add_epi16(low, _mm_sub_epi16(_mm_xor_si128(_mm_srai_epi16(_mm_unpacklo_epi8(w, w), 8), flip), flip));
            high = _mm_add_epi16(high, _mm_sub_epi16(_mm_xor_si128(_mm_srai_epi16(_mm_unpackhi_epi8(w, w), 8), flip), flip));
        }
        // The 32-bit products of the 16-bit sums by scale, as AddColumns32Sse2 makes them.
        const __m128i sums[2] = {low, high};
        // Half 0 updates neurons 0 to 7 of the block from low, half 1 neurons 8 to 15 from high. A
        // signed sum of 3 with scale 2 and offset 1 adds 7 to its h.
        for (int half = 0; half < 2; ++half) {
            const __m128i product_low = _mm_mullo_epi16(sums[half], scales), product_high = _mm_mulhi_epi16(sums[half], scales);
            const __m128i first = _mm_unpacklo_epi16(product_low, product_high), second = _mm_unpackhi_epi16(product_low, product_high);
            auto* ph = reinterpret_cast<__m128i*>(h + k * kBlock + 8 * half);
            _mm_storeu_si128(ph, _mm_add_epi32(_mm_loadu_si128(ph), _mm_add_epi32(first, offsets)));
            _mm_storeu_si128(ph + 1, _mm_add_epi32(_mm_loadu_si128(ph + 1), _mm_add_epi32(second, offsets)));
        }
    }
}

std::size_t ChangesSse2(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep, std::int8_t tied,
                        std::uint32_t* changes, bool first)
{
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1), offs = _mm_set1_epi8(off), ties = _mm_set1_epi8(tied);
    std::size_t count = 0, i = 0;
    for (; i + 16 <= n; i += 16) {
        const auto* ph = reinterpret_cast<const __m128i*>(h + i);
        __m128i hs[4];
        for (int k = 0; k < 4; ++k) hs[k] = _mm_loadu_si128(ph + k);
        // Narrows four 32-bit comparisons to one byte a neuron. The masks are 0 or -1, which
        // signed saturation passes through unchanged, and the packing keeps their order, so byte j
        // belongs to neuron i + j.
        const __m128i pos = _mm_packs_epi16(_mm_packs_epi32(_mm_cmpgt_epi32(hs[0], zero), _mm_cmpgt_epi32(hs[1], zero)),
                                            _mm_packs_epi32(_mm_cmpgt_epi32(hs[2], zero), _mm_cmpgt_epi32(hs[3], zero)));
        const __m128i neg = _mm_packs_epi16(_mm_packs_epi32(_mm_cmplt_epi32(hs[0], zero), _mm_cmplt_epi32(hs[1], zero)),
                                            _mm_packs_epi32(_mm_cmplt_epi32(hs[2], zero), _mm_cmplt_epi32(hs[3], zero)));
        const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        __m128i v = keep ? now : ties;
        // Starts from the tie's value and overwrites it where h is negative (off) or positive (1).
        // Where h is 0 neither mask is set, so the neuron keeps its own value or takes tied.
        v = _mm_or_si128(_mm_and_si128(neg, offs), _mm_andnot_si128(neg, v));
        v = _mm_or_si128(_mm_and_si128(pos, one), _mm_andnot_si128(pos, v));
        // movemask marks the equal bytes in bits 0 to 15, so inverting it also sets bits 16 to 31.
        // Without the mask those would be listed as neurons outside this group.
        auto differ = static_cast<std::uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(v, now))) & 0xFFFFu;
        // Takes the lowest set bit and clears it, so indices come out ascending: 0b0101 gives i,
        // then i + 2.
        for (; differ != 0; differ &= differ - 1)
            changes[count++] = static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(__builtin_ctz(differ));
        // The whole group has been written by now, so changes needs room for up to 16 entries even
        // with first set, though the return value counts just the first.
        if (first && count > 0) return 1;
    }
    return ChangesFrom(i, h, s, n, off, keep, tied, changes, count, first);
}

void Products16Sse2(const std::int16_t* x, std::size_t rows, const std::int16_t* v, std::size_t blocks, std::int32_t* out)
{
    // Rows lie end to end, each padded to whole blocks, so row r starts at r * blocks * kBlock.
    for (std::size_t r = 0; r < rows; ++r) out[r] = Dot16Sse2(x + r * blocks * kBlock, v, blocks);
}

// SSE2's vectors hold two doubles: a dot product's eight sums are four of them.
using Pair = __m128d;
inline Pair PairZero() { return _mm_setzero_pd(); }
inline Pair PairSplat(double value) { return _mm_set1_pd(value); }
// Unaligned loads and stores, so neither the rows nor the sums need 16-byte alignment.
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
    // The conversion to double reads just the lower two floats of a vector, so movehl first brings
    // the upper two down. Widening a float to double is exact.
    const __m128 low = _mm_loadu_ps(x), high = _mm_loadu_ps(x + 4);
    out[0] = _mm_cvtps_pd(low);
    out[1] = _mm_cvtps_pd(_mm_movehl_ps(low, low));
    out[2] = _mm_cvtps_pd(high);
    out[3] = _mm_cvtps_pd(_mm_movehl_ps(high, high));
}
inline void Widen8(const std::int8_t* x, Pair* out)
{
    // Each byte copied into the top of a 32-bit lane, then shifted down with its sign.
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(x));
    const __m128i doubled = _mm_unpacklo_epi8(bytes, bytes);
    const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(doubled, doubled), 24);
    const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(doubled, doubled), 24);
    out[0] = _mm_cvtepi32_pd(low);
    // 0xEE copies the upper two integers into the lower half, the half that the conversion reads.
    out[1] = _mm_cvtepi32_pd(_mm_shuffle_epi32(low, 0xEE));
    out[2] = _mm_cvtepi32_pd(high);
    out[3] = _mm_cvtepi32_pd(_mm_shuffle_epi32(high, 0xEE));
}

// The continuous memory's kernels on SSE2's vectors of two doubles, in the order that kernels.h
// fixes: a dot product's sum j is lane j % 2 of pair j / 2.
// ROWS rows at a time, each part of v loaded once for all of them.
template <std::size_t kRows, typename Value>
void DotRowsPairs(const Value* x, const double* v, std::size_t n, double* out)
{
    const std::size_t whole = Whole(n);
    // Eight separate sums for each row. Additions of doubles round, so merging them sooner or in
    // another order would change the last bits and break the agreement between sets. Element 13,
    // for example, belongs to sum 5, which is lane 1 of pair 2.
    Pair sums[kRows][4];
    for (std::size_t k = 0; k < kRows; ++k)
        for (Pair& sum : sums[k]) sum = PairZero();
    for (std::size_t i = 0; i < whole; i += 8) {
        Pair vs[4];
        for (std::size_t j = 0; j < 4; ++j) vs[j] = PairLoad(v + i + 2 * j);
        for (std::size_t k = 0; k < kRows; ++k) {
            Pair xs[4];
            Widen8(x + k * n + i, xs);
            // A multiply and then an add, each rounded on its own; a fused operation would round
            // once and could give different bits.
            for (std::size_t j = 0; j < 4; ++j) sums[k][j] = PairAdd(sums[k][j], PairMul(xs[j], vs[j]));
        }
    }
    for (std::size_t k = 0; k < kRows; ++k) {
        double s[8];
        for (std::size_t j = 0; j < 4; ++j) PairStore(s + 2 * j, sums[k][j]);
        // The eight sums are stored in order 0 to 7, and FinishDot gets them with the start of the
        // row and the range from whole to n that the loop left over.
        out[k] = FinishDot(s, x + k * n, v, whole, n);
    }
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
        for (std::size_t j = 0; j < 4; ++j) sums[j] = PairLoad(sum + i + 2 * j);
        // Rows are added in the order of c, so each element goes through the same sequence of
        // roundings as if the rows were added one after another.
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
void DotsPairs(const Value* x, std::size_t rows, const double* v, std::size_t n, double* out)
{
    std::size_t r = 0;
    // Seven rows make one group of four and three single rows. Grouping saves loads of v and
    // leaves the results alone, as no row's sums mix with another's.
    for (; r + 4 <= rows; r += 4) DotRowsPairs<4>(x + r * n, v, n, out + r);
    for (; r < rows; ++r) DotRowsPairs<1>(x + r * n, v, n, out + r);
}

template <typename Value>
void AddWeighedPairs(double* sum, const Value* x, const double* w, std::size_t rows, std::size_t n)
{
    InBatches(x, w, rows, n, [&](const Value* const* batch, const double* weights, std::size_t count) {
        // Turns the run-time count into a template argument. Whatever is not 2, 3 or 4 is handled
        // as one row, so this relies on batches of one to four.
        switch (count) {
        case 4: return AddRowsPairs<4>(sum, batch, weights, n);
        case 3: return AddRowsPairs<3>(sum, batch, weights, n);
        case 2: return AddRowsPairs<2>(sum, batch, weights, n);
        default: return AddRowsPairs<1>(sum, batch, weights, n);
        }
    });
}

}  // namespace

const Set& Sse2()
{
    static const Set set = [] {
        // Starts as a copy of the plain table, so entries not replaced below, such as unsettled
        // and group_times, remain valid pointers. The static local is built once, on the first
        // call, and the reference stays good afterwards.
        Set sse2 = Plain();
        sse2.vectors = Vectors::sse2;
        sse2.dot16 = Dot16Sse2;
        sse2.products16 = Products16Sse2;
        sse2.add_scaled16 = AddScaled16Sse2;
        sse2.add_columns32 = AddColumns32Sse2;
        sse2.add_byte_columns = AddByteColumnsSse2;
        sse2.dot_cells = DotCellsSse2;
        sse2.changes = ChangesSse2;
        sse2.dots_double = DotsPairs<double>;
        sse2.dots_float = DotsPairs<float>;
        sse2.dots_cells = DotsPairs<std::int8_t>;
        sse2.add_weighed_double = AddWeighedPairs<double>;
        sse2.add_weighed_float = AddWeighedPairs<float>;
        sse2.add_weighed_cells = AddWeighedPairs<std::int8_t>;
        return sse2;
    }();
    return set;
}

}  // namespace hopfield::kernels

#endif
