// The order of every sum the kernels form, written once: each set's file (set.h) keeps it, with
// vectors of its own width where it has them and with these loops for what is left past its
// vectors. Integer sums are exact in any order; the sums of doubles are those kernels.h fixes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "kernels/kernels.h"
#include "kernels/sparse.h"
#include "rules/covariance.h"

namespace hopfield::kernels {

// A group's rows, each its own chain, the rows side by side for the compiler's vectors.
inline void GroupTimesPlain(const double* w, std::size_t rows, std::size_t n, const std::int8_t* s, double* h)
{
    double sums[kGroup] = {};
    for (std::size_t j = 0; j < n; ++j) {
        const double sj = s[j];
        for (std::size_t r = 0; r < rows; ++r) sums[r] += w[j * rows + r] * sj;
    }
    std::copy_n(sums, rows, h);
}

// Changes from neuron i on, one neuron at a time; with first, only up to the first change.
inline std::size_t ChangesFrom(std::size_t i, const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep,
                        std::int8_t tied, std::uint32_t* changes, std::size_t count, bool first = false)
{
    for (; i < n && !(first && count > 0); ++i) {
        const std::int8_t v = h[i] > 0 ? std::int8_t{1} : h[i] < 0 ? off : keep ? s[i] : tied;
        if (v != s[i]) changes[count++] = static_cast<std::uint32_t>(i);
    }
    return count;
}

// Unsettled from neuron i (a multiple of 8) on, one neuron at a time.
inline void UnsettledFrom(std::size_t i, const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int32_t p, std::int32_t margin,
                   std::int8_t off, std::uint64_t* bits)
{
    for (; i < n; ++i) {
        const std::int32_t a = h[i] - p * s[i];
        const bool settled = (a > margin && s[i] == 1) || (a < -margin && s[i] == off);
        if (!settled) bits[i / 64] |= std::uint64_t{1} << (i % 64);
    }
}

// The last n % 8 terms of a dot product into sum 0, then the eight sums added in their order.
template <typename Value>
double FinishDot(double* s, const Value* x, const double* v, std::size_t whole, std::size_t n)
{
    for (std::size_t i = whole; i < n; ++i) s[0] += static_cast<double>(x[i]) * v[i];
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

inline std::size_t Whole(std::size_t n) { return n - n % 8; }

// The terms of rows at values from..n-1, row after row: a weighed sum's tail past the vectors.
template <typename Value>
void AddRowsFrom(std::size_t from, double* sum, const Value* const* rows, const double* w, std::size_t count, std::size_t n)
{
    for (std::size_t c = 0; c < count; ++c)
        for (std::size_t i = from; i < n; ++i) sum[i] += w[c] * static_cast<double>(rows[c][i]);
}

// Runs apply(rows, weights, count) on the rows of x whose weight is not 0, up to four at a time,
// in row order.
template <typename Value, typename Apply>
void InBatches(const Value* x, const double* w, std::size_t rows, std::size_t n, Apply apply)
{
    const Value* batch[4];
    double weights[4];
    std::size_t count = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        if (w[r] == 0.0) continue;
        batch[count] = x + r * n;
        weights[count++] = w[r];
        if (count == 4) {
            apply(batch, weights, count);
            count = 0;
        }
    }
    if (count > 0) apply(batch, weights, count);
}


// Elsewhere the kernels are written out in their order, lanes as arrays and the four rows of a
// weighed sum as one expression, for the compiler to put into vectors (WebAssembly SIMD in the
// browser): in V8 that runs faster than the same order in SIMD intrinsics.
template <typename Value>
void DotsInOrder(const Value* x, std::size_t rows, const double* v, std::size_t n, double* out)
{
    const std::size_t whole = Whole(n);
    for (std::size_t r = 0; r < rows; ++r) {
        const Value* row = x + r * n;
        double s[8] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        for (std::size_t i = 0; i < whole; i += 8)
            for (std::size_t k = 0; k < 8; ++k) s[k] += static_cast<double>(row[i + k]) * v[i + k];
        out[r] = FinishDot(s, row, v, whole, n);
    }
}

template <typename Value>
void AddWeighedInOrder(double* sum, const Value* x, const double* w, std::size_t rows, std::size_t n)
{
    InBatches(x, w, rows, n, [&](const Value* const* batch, const double* weights, std::size_t count) {
        if (count < 4) return AddRowsFrom(0, sum, batch, weights, count, n);
        const Value *x0 = batch[0], *x1 = batch[1], *x2 = batch[2], *x3 = batch[3];
        const double w0 = weights[0], w1 = weights[1], w2 = weights[2], w3 = weights[3];
        for (std::size_t i = 0; i < n; ++i)
            sum[i] = sum[i] + w0 * static_cast<double>(x0[i]) + w1 * static_cast<double>(x1[i]) +
                     w2 * static_cast<double>(x2[i]) + w3 * static_cast<double>(x3[i]);
    });
}


// Listed rows added to several sums, one sum at a time, each row along the whole sum: each lane
// its own chain of additions in list order, as the vector sets keep it stretch by stretch.
[[gnu::always_inline]] inline void AddListedRowsBody(double* sums, std::size_t count, const double* x, std::size_t n,
                                                     const std::uint32_t* const* lists, const std::size_t* lengths)
{
    for (std::size_t b = 0; b < count; ++b) {
        double* sum = sums + b * n;
        for (std::size_t r = 0; r < lengths[b]; ++r) {
            const double* row = x + std::size_t{lists[b][r]} * n;
            for (std::size_t k = 0; k < n; ++k) sum[k] += row[k];
        }
    }
}

// The covariance rule's counts (sparse.h), lane by lane: plain loops that a set compiles for its
// own vectors.
[[gnu::always_inline]] inline void AddCountsBody(std::int32_t* sums, const std::uint16_t* row, int sign, std::size_t n)
{
    if (sign > 0)
        for (std::size_t i = 0; i < n; ++i) sums[i] += row[i];
    else
        for (std::size_t i = 0; i < n; ++i) sums[i] -= row[i];
}

[[gnu::always_inline]] inline void ChangesBody(const CovarianceScan& scan, const std::int32_t* sums, const std::int32_t* r,
                                              const std::int32_t* s, std::size_t n, std::int32_t* change)
{
    const double a = scan.activity, squared = scan.squared, theta = scan.threshold, on = scan.on, counts = scan.counts;
    const std::int32_t tie_on = scan.tie_on, tie_off = scan.tie_off;
    for (std::size_t k = 0; k < n; ++k) {
        // CovarianceSum's integers, exact in doubles.
        const double si = s[k], ri = r[k], others = on - si;
        const int sign = CovarianceSign(sums[k] - ri * si, ri * others + counts - ri * si, others, a, squared, theta);
        const std::int32_t above = sign > 0, below = sign < 0, tie = 1 - above - below;
        change[k] = s[k] != 0 ? below | (tie & tie_off) : above | (tie & tie_on);
    }
}


}  // namespace hopfield::kernels
