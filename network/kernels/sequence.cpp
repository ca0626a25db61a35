#include "kernels/sequence.h"

#include "kernels/kernels.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HOPFIELD_X86 1
#include <immintrin.h>
#endif

namespace hopfield {

namespace {

constexpr std::size_t kChunk = 5;       // patterns a table sums: 2^5 = 32 entries, one vector of 16-bit numbers
constexpr std::size_t kLanes = 32;      // neurons a lookup serves
constexpr std::size_t kWordsAVector = 8;

std::size_t RoundUp(std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; }

}  // namespace

SequenceBits::SequenceBits(const std::vector<std::vector<std::int8_t>>& patterns, std::size_t n, bool binary)
    : n_(n), p_(patterns.size()), words_(RoundUp((n + 63) / 64, kWordsAVector)), chunks_((patterns.size() + kChunk - 1) / kChunk),
      blocks_((n + kLanes - 1) / kLanes), binary_(binary), pattern_bits_(p_ * words_, 0), state_bits_(words_, 0),
      index_(blocks_ * chunks_ * kLanes, 0), tables_(chunks_ * kLanes, 0)
{
    Learn(patterns);
}

#if defined(HOPFIELD_X86)

namespace {

// Chunks whose table entries (each at most kChunk n in size) add up in 16 bits before they are
// widened.
std::size_t ChunksIn16Bits(std::size_t n) { return 32767 / (kChunk * n); }

}  // namespace

// GCC 12 warns of undefined values inside its own AVX-512 intrinsics (its bug 105593), falsely.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

bool SequenceBits::Available(std::size_t neurons)
{
    static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vpopcntdq");
    return has && VectorsInUse() == Vectors::avx512 && neurons > 0 && ChunksIn16Bits(neurons) >= 1;
}

namespace {

// Bit i of bits[i / 64]: cell i on, for i < n; the words past the last cell stay 0.
__attribute__((target("avx512f,avx512bw"))) void PackCells(const std::int8_t* cells, std::size_t n, std::uint64_t* bits)
{
    for (std::size_t w = 0; w * 64 < n; ++w) {
        const std::size_t left = n - w * 64;
        const __mmask64 in = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
        bits[w] = _mm512_cmpgt_epi8_mask(_mm512_maskz_loadu_epi8(in, cells + w * 64), _mm512_setzero_si512());
    }
}

}  // namespace

__attribute__((target("avx512f,avx512bw,avx512vl"))) void SequenceBits::Learn(const std::vector<std::vector<std::int8_t>>& patterns)
{
    for (std::size_t mu = 0; mu < p_; ++mu) PackCells(patterns[mu].data(), n_, &pattern_bits_[mu * words_]);
    // Neuron i's index in chunk c: bit j set where the pattern after 5 c + j is on at i, 32
    // neurons at once.
    for (std::size_t b = 0; b < blocks_; ++b) {
        const std::size_t left = n_ - b * kLanes;
        const __mmask32 in = left >= kLanes ? ~__mmask32{0} : (__mmask32{1} << left) - 1;
        for (std::size_t c = 0; c < chunks_; ++c) {
            __m512i index = _mm512_setzero_si512();
            for (std::size_t j = 0; j < kChunk && c * kChunk + j < p_; ++j) {
                const std::int8_t* after = patterns[(c * kChunk + j + 1) % p_].data() + b * kLanes;
                const __mmask32 on = _mm256_mask_cmpgt_epi8_mask(in, _mm256_maskz_loadu_epi8(in, after), _mm256_setzero_si256());
                index = _mm512_mask_add_epi16(index, on, index, _mm512_set1_epi16(static_cast<std::int16_t>(1 << j)));
            }
            _mm512_storeu_si512(&index_[(b * chunks_ + c) * kLanes], index);
        }
    }
}

__attribute__((target("avx512f,avx512bw,avx512vpopcntdq"))) void SequenceBits::Overlaps(const std::int8_t* s, std::int16_t* m)
{
    PackCells(s, n_, state_bits_.data());
    std::int64_t on = 0;  // binary states: how many cells are on
    if (binary_)
        for (std::size_t w = 0; w < words_; w += kWordsAVector)
            on += _mm512_reduce_add_epi64(_mm512_popcnt_epi64(_mm512_loadu_si512(&state_bits_[w])));
    const auto n = static_cast<std::int64_t>(n_);
    for (std::size_t mu = 0; mu < p_; ++mu) {
        const std::uint64_t* row = &pattern_bits_[mu * words_];
        __m512i count = _mm512_setzero_si512();
        for (std::size_t w = 0; w < words_; w += kWordsAVector) {
            const __m512i x = _mm512_loadu_si512(row + w), state = _mm512_loadu_si512(&state_bits_[w]);
            // bipolar: the cells that disagree; binary: the on cells that the pattern has on
            count = _mm512_add_epi64(count, _mm512_popcnt_epi64(binary_ ? _mm512_and_si512(x, state) : _mm512_xor_si512(x, state)));
        }
        const std::int64_t c = _mm512_reduce_add_epi64(count);
        m[mu] = static_cast<std::int16_t>(binary_ ? 2 * c - on : n - 2 * c);
    }
}

__attribute__((target("avx512f,avx512bw"))) void SequenceBits::NetInputs(const std::int16_t* m, std::int32_t* h)
{
    // Each chunk's table: entry k the sum of the overlaps of the patterns whose bits k has.
    std::int32_t all = 0;
    for (std::size_t c = 0; c < chunks_; ++c) {
        std::int16_t* table = &tables_[c * kLanes];
        table[0] = 0;
        for (std::size_t k = 1; k < kLanes; ++k) {
            const std::size_t mu = c * kChunk + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(k)));
            table[k] = static_cast<std::int16_t>(table[k & (k - 1)] + (mu < p_ ? m[mu] : 0));
        }
    }
    for (std::size_t mu = 0; mu < p_; ++mu) all += m[mu];
    // sum over mu of x' m = 2 (the sum of m where x' is on) - the sum of all m.
    const std::size_t group = ChunksIn16Bits(n_);
    const __m512i total = _mm512_set1_epi32(all);
    for (std::size_t b = 0; b < blocks_; ++b) {
        const std::int16_t* index = &index_[b * chunks_ * kLanes];
        __m512i low = _mm512_setzero_si512(), high = _mm512_setzero_si512();
        for (std::size_t first = 0; first < chunks_; first += group) {
            __m512i sum = _mm512_setzero_si512();
            for (std::size_t c = first; c < chunks_ && c < first + group; ++c)
                sum = _mm512_add_epi16(sum, _mm512_permutexvar_epi16(_mm512_loadu_si512(index + c * kLanes), _mm512_loadu_si512(&tables_[c * kLanes])));
            low = _mm512_add_epi32(low, _mm512_cvtepi16_epi32(_mm512_castsi512_si256(sum)));
            high = _mm512_add_epi32(high, _mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(sum, 1)));
        }
        low = _mm512_sub_epi32(_mm512_slli_epi32(low, 1), total);
        high = _mm512_sub_epi32(_mm512_slli_epi32(high, 1), total);
        const std::size_t left = n_ - b * kLanes;
        const __mmask16 first_half = left >= 16 ? 0xFFFF : static_cast<__mmask16>((1u << left) - 1);
        const __mmask16 second_half = left >= 32 ? 0xFFFF : left <= 16 ? 0 : static_cast<__mmask16>((1u << (left - 16)) - 1);
        _mm512_mask_storeu_epi32(h + b * kLanes, first_half, low);
        _mm512_mask_storeu_epi32(h + b * kLanes + 16, second_half, high);
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#else

bool SequenceBits::Available(std::size_t) { return false; }
void SequenceBits::Learn(const std::vector<std::vector<std::int8_t>>&) {}
void SequenceBits::Overlaps(const std::int8_t*, std::int16_t*) {}
void SequenceBits::NetInputs(const std::int16_t*, std::int32_t*) {}

#endif

}  // namespace hopfield
