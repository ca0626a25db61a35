// One set of kernels for each kind of vector instructions: a table of the functions that
// kernels.h, sparse.h and the sequence rule's bits call, filled by one file per set (plain.cpp,
// sse2.cpp, avx2.cpp, avx512.cpp, wasm.cpp) and chosen once at start-up by select.cpp. Every set
// keeps the order of order.h, so every set gives the same bits; a set differs from another only
// in how many numbers it takes at once. Only the kernels' own files include this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/kernels.h"
#include "kernels/sparse.h"

namespace hopfield::kernels {

struct Set {
    Vectors vectors;
    // kernels.h's 16-bit loops of hebb's dynamics
    std::int32_t (*dot16)(const std::int16_t* a, const std::int16_t* b, std::size_t blocks);
    void (*products16)(const std::int16_t* x, std::size_t rows, const std::int16_t* v, std::size_t blocks, std::int32_t* out);
    void (*add_scaled16)(std::int16_t* m, const std::int16_t* x, std::int16_t delta, std::size_t blocks);
    void (*add_columns32)(std::int32_t* h, const std::int16_t* const* columns, const std::int16_t* deltas, std::size_t count,
                          std::size_t blocks);
    void (*add_byte_columns)(std::int32_t* h, const std::int8_t* const* columns, const std::int8_t* signs, std::size_t count,
                             std::int32_t scale, std::int32_t offset, std::size_t blocks);
    std::int32_t (*dot_cells)(const std::int8_t* a, const std::int8_t* b, std::size_t n);
    // Changes, or with first only up to the first change (returning 1 if there is one).
    std::size_t (*changes)(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int8_t off, bool keep,
                           std::int8_t tied, std::uint32_t* changes, bool first);
    // Unsettled into bits that the caller has zeroed.
    void (*unsettled)(const std::int32_t* h, const std::int8_t* s, std::size_t n, std::int32_t p, std::int32_t margin,
                      std::int8_t off, std::uint64_t* bits);
    // a group of a storkey memory's weights times a state
    void (*group_times)(const double* w, std::size_t rows, std::size_t n, const std::int8_t* s, double* h);
    // the continuous memory's sums of doubles, for rows of doubles, floats and cells
    void (*dots_double)(const double* x, std::size_t rows, const double* v, std::size_t n, double* out);
    void (*dots_float)(const float* x, std::size_t rows, const double* v, std::size_t n, double* out);
    void (*dots_cells)(const std::int8_t* x, std::size_t rows, const double* v, std::size_t n, double* out);
    void (*add_weighed_double)(double* sum, const double* x, const double* w, std::size_t rows, std::size_t n);
    void (*add_weighed_float)(double* sum, const float* x, const double* w, std::size_t rows, std::size_t n);
    void (*add_weighed_cells)(double* sum, const std::int8_t* x, const double* w, std::size_t rows, std::size_t n);
    void (*add_listed_rows)(double* sums, std::size_t count, const double* x, std::size_t n, const std::uint32_t* const* lists,
                            const std::size_t* lengths);
    // sparse.h's covariance counts
    void (*add_counts)(std::int32_t* sums, const std::uint16_t* row, int sign, std::size_t n);
    void (*covariance_changes)(const CovarianceScan& scan, const std::int32_t* sums, const std::int32_t* r,
                               const std::int32_t* s, std::size_t n, std::int32_t* change);
};

// The sets this build has; each returns a complete table. Those of another processor family are
// not compiled: the x86-64 ones only for x86-64, the WebAssembly one only for WebAssembly SIMD.
const Set& Plain();
const Set& Sse2();
const Set& Avx2();
const Set& Avx512();  // AVX2's table with AVX-512's kernels where the processor has BW (and VNNI)
const Set& Wasm();

// The set in use, which every call of kernels.h goes through.
const Set& InUse();

}  // namespace hopfield::kernels
