/*
 * Adds a row of counts to running sums or takes it away, and flags the neurons whose covariance
 * sum would flip them. Both loops are written once as forced-inline bodies; on x86-64 they are
 * compiled again inside AVX2-target wrappers, and the public functions pick a build at each call
 * from the vectors in use.
 */
#include "sparse_kernels.h"

#include "covariance.h"
#include "kernels.h"

namespace hopfield {

namespace {

[[gnu::always_inline]] inline void AddCountsBody(std::int32_t* sums, const std::uint16_t* row, int sign, std::size_t n)
{
    // Tested outside the loops so that each stays a bare add or subtract; a sign of 0 subtracts
    // too.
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
        // The neuron's own share is taken out first: with 5 cells on and s[k] = 1, others is 4.
        const int sign = CovarianceSign(sums[k] - ri * si, ri * others + counts - ri * si, others, a, squared, theta);
        const std::int32_t above = sign > 0, below = sign < 0, tie = 1 - above - below;
        // Integer masks instead of branches: an on neuron at a tie with tie_off set gives 0 | (1 &
        // 1) = 1.
        change[k] = s[k] != 0 ? below | (tie & tie_off) : above | (tie & tie_on);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define HOPFIELD_SPARSE_AVX2 1
__attribute__((target("avx2"))) void AddCountsAvx2(std::int32_t* sums, const std::uint16_t* row, int sign, std::size_t n)
{
    AddCountsBody(sums, row, sign, n);
}
__attribute__((target("avx2"))) void ChangesAvx2(const CovarianceScan& scan, const std::int32_t* sums, const std::int32_t* r,
                                                 const std::int32_t* s, std::size_t n, std::int32_t* change)
{
    ChangesBody(scan, sums, r, s, n, change);
}
// AVX-512 takes the AVX2 build too, the widest one here.
bool Avx2() { return VectorsInUse() == Vectors::avx2 || VectorsInUse() == Vectors::avx512; }
#endif

}  // namespace

void AddCounts(std::int32_t* sums, const std::uint16_t* row, int sign, std::size_t n)
{
#if defined(HOPFIELD_SPARSE_AVX2)
    if (Avx2()) return AddCountsAvx2(sums, row, sign, n);
#endif
    AddCountsBody(sums, row, sign, n);
}

void CovarianceChanges(const CovarianceScan& scan, const std::int32_t* sums, const std::int32_t* r, const std::int32_t* s,
                       std::size_t n, std::int32_t* change)
{
#if defined(HOPFIELD_SPARSE_AVX2)
    if (Avx2()) return ChangesAvx2(scan, sums, r, s, n, change);
#endif
    ChangesBody(scan, sums, r, s, n, change);
}

}  // namespace hopfield
