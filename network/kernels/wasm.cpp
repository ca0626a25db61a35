// The WebAssembly set: 128-bit SIMD, with a 16-bit dot product of its own, decisions four neurons at
// a time; the rest is the plain set's (order.h's loops, which the compiler puts into WebAssembly
// SIMD: for the sums of doubles, in V8 that runs faster than the same order in intrinsics).
// Compiled for WebAssembly SIMD alone.
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include "kernels/order.h"
#include "kernels/set.h"

namespace hopfield::kernels {

namespace {

std::int32_t Dot16(const std::int16_t* a, const std::int16_t* b, std::size_t blocks)
{
    // Two sums, one for each half of a block, joined after the loop; as integers they give the
    // same total in either order. The vector adds wrap, so the dot product must fit 32 bits.
    v128_t sum0 = wasm_i32x4_splat(0), sum1 = wasm_i32x4_splat(0);
    for (std::size_t k = 0; k < blocks; ++k) {
        const std::int16_t* pa = a + k * kBlock;
        const std::int16_t* pb = b + k * kBlock;
        sum0 = wasm_i32x4_add(sum0, wasm_i32x4_dot_i16x8(wasm_v128_load(pa), wasm_v128_load(pb)));
        sum1 = wasm_i32x4_add(sum1, wasm_i32x4_dot_i16x8(wasm_v128_load(pa + 8), wasm_v128_load(pb + 8)));
    }
    const v128_t sum = wasm_i32x4_add(sum0, sum1);
    return wasm_i32x4_extract_lane(sum, 0) + wasm_i32x4_extract_lane(sum, 1) + wasm_i32x4_extract_lane(sum, 2) +
           wasm_i32x4_extract_lane(sum, 3);
}

void AddScaled16(std::int16_t* m, const std::int16_t* x, std::int16_t delta, std::size_t blocks)
{
    // Both the multiply and the add keep 16 bits, so m wraps if a weight leaves that range.
    const v128_t d = wasm_i16x8_splat(delta);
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
            // The extended multiplies give full signed 32-bit products at once: the low one for
            // neurons 0 to 3 of the stretch, the high one for 4 to 7. h is loaded and stored once
            // a stretch, whatever the count.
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
    // Numbers from one row to the next, padding to whole blocks included.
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
    // An odd last row has no partner: with 5 rows, the pairs are 0 and 1, 2 and 3, and row 4 goes
    // through Dot16.
    if (r < rows) out[r] = Dot16(x + r * stride, v, blocks);
}

// Four values of s, one to a 32-bit lane.
v128_t Lanes(const std::int8_t* s)
{
    // Copies exactly four bytes, so the last group of s is never read past its end, as a 16-byte
    // load could do. memcpy also avoids any demand on the alignment of s.
    std::int32_t four;
    __builtin_memcpy(&four, s, 4);
    // Two widenings with sign, from 8 to 16 and from 16 to 32 bits. WebAssembly is little-endian,
    // so s[0] lands in lane 0.
    return wasm_i32x4_extend_low_i16x8(wasm_i16x8_extend_low_i8x16(wasm_i32x4_make(four, 0, 0, 0)));
}

// Which of neurons i..i+3 would change, as bits 0..3: Changes' rule, four lanes at a time.
std::uint32_t ChangeMask(const std::int32_t* h, const std::int8_t* s, std::size_t i, std::int8_t off, bool keep, std::int8_t tied)
{
    const v128_t zero = wasm_i32x4_splat(0), hs = wasm_v128_load(h + i), now = Lanes(s + i);
    v128_t v = keep ? now : wasm_i32x4_splat(tied);
    // bitselect takes its first argument where the mask is set. With h = 5, -3, 0, 2, off = -1,
    // keep set and s = 1, 1, -1, -1, v becomes 1, -1, -1, 1; lanes 1 and 3 differ, so the result
    // is 0b1010.
    v = wasm_v128_bitselect(wasm_i32x4_splat(off), v, wasm_i32x4_lt(hs, zero));
    v = wasm_v128_bitselect(wasm_i32x4_splat(1), v, wasm_i32x4_gt(hs, zero));
    return static_cast<std::uint32_t>(wasm_i32x4_bitmask(wasm_i32x4_ne(v, now)));
}

std::size_t Changes(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep, std::int8_t tied,
                    std::uint32_t* changes, bool first)
{
    std::size_t count = 0, i = 0;
    for (; i + 4 <= n; i += 4)
        for (std::uint32_t differ = ChangeMask(h, s, i, off, keep, tied); differ != 0; differ &= differ - 1) {
            changes[count++] = static_cast<std::uint32_t>(i) + static_cast<std::uint32_t>(__builtin_ctz(differ));
            // Leaves after a single entry has been written, which is the lowest changed index
            // because bits are taken from the bottom up.
            if (first) return 1;
        }
    // The last n % 4 neurons, with count carried over so that their entries follow those already
    // written.
    return ChangesFrom(i, h, s, n, off, keep, tied, changes, count, first);
}

void Unsettled(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int32_t p, std::int32_t margin, std::int8_t off,
               std::uint64_t* bits)
{
    const v128_t ps = wasm_i32x4_splat(p), above = wasm_i32x4_splat(margin), below = wasm_i32x4_splat(-margin),
                 one = wasm_i32x4_splat(1), offs = wasm_i32x4_splat(off);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        // Takes p times the neuron's own value out of its net input before comparing with the
        // margin.
        const v128_t now = Lanes(s + i), a = wasm_i32x4_sub(wasm_v128_load(h + i), wasm_i32x4_mul(ps, now));
        // Both comparisons are strict, so a sum exactly at the margin is unsettled. With p = 3,
        // margin = 2 and s = 1, h = 7 leaves 4 and is settled, while h = 5 leaves 2 and is not.
        const v128_t settled = wasm_v128_or(wasm_v128_and(wasm_i32x4_gt(a, above), wasm_i32x4_eq(now, one)),
                                            wasm_v128_and(wasm_i32x4_lt(a, below), wasm_i32x4_eq(now, offs)));
        // Inverting sets the bits above the four lanes too; the mask drops them before they reach
        // other neurons' places.
        const auto unsettled = static_cast<std::uint64_t>(~wasm_i32x4_bitmask(settled) & 0xF);
        // As i is a multiple of 4 and 64 is too, a group never straddles two words: i = 60 fills
        // bits 60 to 63 of word 0, and i = 64 starts word 1. The OR can set bits but not clear
        // them.
        bits[i / 64] |= unsettled << (i % 64);
    }
    UnsettledFrom(i, h, s, n, p, margin, off, bits);
}

}  // namespace

const Set& Wasm()
{
    static const Set set = [] {
        // Entries not replaced here, such as dot_cells and the sums of doubles, keep the plain
        // set's functions.
        Set wasm = Plain();
        wasm.vectors = Vectors::wasm;
        wasm.dot16 = Dot16;
        wasm.products16 = Products16;
        wasm.add_scaled16 = AddScaled16;
        wasm.add_columns32 = AddColumns32;
        wasm.changes = Changes;
        wasm.unsettled = Unsettled;
        return wasm;
    }();
    return set;
}

}  // namespace hopfield::kernels

#endif
