// The continuous memory's kernels: on every instruction set this processor runs, the same bits as
// the order kernels.h fixes, computed here term by term; and the memory's step, on cells, floats
// or doubles and on one core or both, the same bits as that order too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kernels/kernels.h"
#include "modern/modern.h"

using namespace hopfield;

namespace {

// Runs check() once with each instruction set, then gives back the one that was in use.
template <typename Check>
void OnEachVectors(Check check)
{
    const Vectors was = VectorsInUse();
    for (Vectors vectors : VectorsAvailable()) {
        UseVectors(vectors);
        SCOPED_TRACE(Name(vectors));
        check();
    }
    UseVectors(was);
}

// The order of kernels.h, one term at a time (each product its own statement, so that no compiler
// fuses it with the addition).
template <typename Value>
double OrderedDot(const Value* x, const double* v, std::size_t n)
{
    double s[8] = {};
    const std::size_t whole = n - n % 8;
    for (std::size_t i = 0; i < n; ++i) {
        const double term = static_cast<double>(x[i]) * v[i];
        s[i < whole ? i % 8 : 0] += term;
    }
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

template <typename Value>
void OrderedAddWeighed(double* sum, const Value* x, const double* w, std::size_t rows, std::size_t n)
{
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t i = 0; i < n; ++i) {
            const double term = w[r] * static_cast<double>(x[r * n + i]);
            sum[i] += term;
        }
}

// Values whose sums lose different bits in different orders: magnitudes over 2^-20..2^20.
Reals Spread(std::size_t count, std::mt19937_64& random)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 20);
    Reals values(count);
    for (double& v : values) v = std::ldexp(unit(random), exponent(random));
    return values;
}

// The patterns' values of each kind the memory keeps: cells, floats (eighths) and doubles.
template <typename Value>
std::vector<Value> PatternValues(std::size_t count, std::mt19937_64& random);
template <>
std::vector<std::int8_t> PatternValues(std::size_t count, std::mt19937_64& random)
{
    std::vector<std::int8_t> values(count);
    for (auto& v : values) v = static_cast<std::int8_t>(static_cast<int>(random() % 3) - 1);
    return values;
}
template <>
std::vector<float> PatternValues(std::size_t count, std::mt19937_64& random)
{
    std::vector<float> values(count);
    for (float& v : values) v = static_cast<float>(static_cast<int>(random() % 17) - 8) / 8.0f;
    return values;
}
template <>
std::vector<double> PatternValues(std::size_t count, std::mt19937_64& random)
{
    return Spread(count, random);
}

// Lengths around the eight sums and the vectors' widths, and row counts around the rows taken
// at a time.
const std::size_t kLengths[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 63, 64, 100, 1024, 1029};
const std::size_t kRows[] = {1, 2, 3, 4, 5, 7, 9};

template <typename Value>
void DotsKeepTheOrder()
{
    std::mt19937_64 random(11);
    for (std::size_t n : kLengths)
        for (std::size_t rows : kRows) {
            const std::vector<Value> x = PatternValues<Value>(rows * n, random);
            const Reals v = Spread(n, random);
            OnEachVectors([&] {
                Reals out(rows, -1.0);
                Dots(x.data(), rows, v.data(), n, out.data());
                for (std::size_t r = 0; r < rows; ++r)
                    EXPECT_EQ(out[r], OrderedDot(x.data() + r * n, v.data(), n)) << "n " << n << ", row " << r << " of " << rows;
            });
        }
}

template <typename Value>
void AddWeighedKeepsTheOrder()
{
    std::mt19937_64 random(12);
    for (std::size_t n : kLengths)
        for (std::size_t rows : kRows) {
            const std::vector<Value> x = PatternValues<Value>(rows * n, random);
            Reals w = Spread(rows, random);
            for (std::size_t r = 1; r < rows; r += 3) w[r] = 0.0;  // rows skipped between the others
            const Reals start = Spread(n, random);
            Reals expected = start;
            OrderedAddWeighed(expected.data(), x.data(), w.data(), rows, n);
            OnEachVectors([&] {
                Reals sum = start;
                AddWeighed(sum.data(), x.data(), w.data(), rows, n);
                for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(sum[i], expected[i]) << "n " << n << ", rows " << rows << ", i " << i;
            });
        }
}

TEST(Kernels, DotsOfCellsFloatsAndDoublesKeepTheOrder)
{
    DotsKeepTheOrder<std::int8_t>();
    DotsKeepTheOrder<float>();
    DotsKeepTheOrder<double>();
}

TEST(Kernels, WeighedSumsOfCellsFloatsAndDoublesKeepTheOrder)
{
    AddWeighedKeepsTheOrder<std::int8_t>();
    AddWeighedKeepsTheOrder<float>();
    AddWeighedKeepsTheOrder<double>();
}

// Listed rows added to several sums: each lane the chain of its rows in list order, whatever the
// stretch a set takes at a time (whole stretches, a masked last one, lengths below one), rows
// listed out of order and twice, a sum with none.
TEST(Kernels, ListedRowsAddInListOrder)
{
    std::mt19937_64 random(14);
    for (std::size_t n : kLengths)
        for (std::size_t rows : kRows) {
            const Reals x = Spread(rows * n, random);
            constexpr std::size_t kSums = 5;
            std::vector<std::vector<std::uint32_t>> listed(kSums);
            for (std::size_t b = 0; b < kSums; ++b)
                for (std::size_t k = 0; k < b * rows / 2; ++k) listed[b].push_back(static_cast<std::uint32_t>(random() % rows));
            std::vector<const std::uint32_t*> lists;
            std::vector<std::size_t> lengths;
            for (const auto& list : listed) {
                lists.push_back(list.data());
                lengths.push_back(list.size());
            }
            const Reals start = Spread(kSums * n, random);
            Reals expected = start;
            for (std::size_t b = 0; b < kSums; ++b)
                for (std::uint32_t r : listed[b])
                    for (std::size_t k = 0; k < n; ++k) expected[b * n + k] += x[r * n + k];
            OnEachVectors([&] {
                Reals sums = start;
                AddListedRows(sums.data(), kSums, x.data(), n, lists.data(), lengths.data());
                EXPECT_EQ(sums, expected) << "n " << n << ", rows " << rows;
            });
        }
}

// A group of weights' rows times a state: each row's sum in increasing j, the bits of the plain
// loop row by row, for a whole group and the smaller last one.
TEST(Kernels, GroupTimesKeepsEachRowsOrder)
{
    std::mt19937_64 random(9);
    std::uniform_int_distribution<int> cell(-1, 1);
    for (std::size_t rows : {kGroup, std::size_t{5}})
        for (std::size_t n : {std::size_t{1}, std::size_t{37}, std::size_t{300}}) {
            SCOPED_TRACE(std::to_string(rows) + " rows of " + std::to_string(n));
            const Reals w = Spread(rows * n, random);
            std::vector<std::int8_t> s(n);
            for (std::int8_t& c : s) c = static_cast<std::int8_t>(cell(random));
            Reals expected(rows, 0.0);
            for (std::size_t r = 0; r < rows; ++r)
                for (std::size_t j = 0; j < n; ++j) {
                    const double term = w[j * rows + r] * static_cast<double>(s[j]);
                    expected[r] += term;
                }
            OnEachVectors([&] {
                Reals h(rows, 1.0);
                GroupTimes(w.data(), rows, n, s.data(), h.data());
                for (std::size_t r = 0; r < rows; ++r) EXPECT_EQ(h[r], expected[r]) << "row " << r;
            });
        }
}

// A state's overlap with a pattern: every length about a vector's (the tail on its own), and the
// longest sums, all of one sign, past what 16-bit lanes hold before they are gathered into 32 bits.
TEST(Kernels, DotsOfCellsAreTheSumsOfTheirProducts)
{
    std::mt19937_64 random(5);
    std::uniform_int_distribution<int> cell(-1, 1);
    const std::size_t lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 64, 1000, (std::size_t{1} << 18) + 33, (std::size_t{1} << 20) + 5};
    for (std::size_t n : lengths) {
        SCOPED_TRACE(n);
        std::vector<std::int8_t> a(n), b(n);
        for (std::size_t i = 0; i < n; ++i) {
            a[i] = static_cast<std::int8_t>(cell(random));
            b[i] = static_cast<std::int8_t>(cell(random));
        }
        std::int32_t expected = 0;
        for (std::size_t i = 0; i < n; ++i) expected += a[i] * b[i];
        const std::vector<std::int8_t> ones(n, 1), minus(n, -1);
        OnEachVectors([&] {
            EXPECT_EQ(DotCells(a.data(), b.data(), n), expected);
            EXPECT_EQ(DotCells(ones.data(), ones.data(), n), static_cast<std::int32_t>(n));
            EXPECT_EQ(DotCells(ones.data(), minus.data(), n), -static_cast<std::int32_t>(n));
        });
    }
}

// Sums worked out by hand, where 2^53 + 1 rounds back to 2^53 (ties to even) and 2^53 + 2 is exact:
// whichever additions meet the large value one at a time lose the small ones.
TEST(Kernels, DotsAddTheEightSumsPairwiseAndTheRestIntoTheFirst)
{
    const double big = std::ldexp(1.0, 53);
    struct Case {
        Reals v;
        double dot;  // of v with all ones
    };
    const Case cases[] = {
        // sums 2 and 3 meet each other first: 2^53 + (1 + 1); left to right would give 2^53
        {{big, 0, 1, 1, 0, 0, 0, 0}, big + 2},
        // sums 0 and 1 meet first, 2^53 + 1, and lose the 1; the 1 of sum 4 comes in alone, lost too
        {{big, 1, 0, 0, 1, 0, 0, 0}, big},
        // the last n % 8 values go into sum 0, one after another: 1 + 1, then + 2^53 from sum 1
        {{0, big, 0, 0, 0, 0, 0, 0, 1, 1}, big + 2},
        // fewer than eight values: all into sum 0, in order
        {{big, 1, 1}, big},
    };
    for (const Case& c : cases) {
        const std::vector<std::int8_t> ones(c.v.size(), 1);
        OnEachVectors([&] {
            double dot = -1.0;
            Dots(ones.data(), 1, c.v.data(), c.v.size(), &dot);
            EXPECT_EQ(dot, c.dot) << "with " << c.v.size() << " values";
        });
    }
}

TEST(Kernels, WeighedSumsAddRowAfterRow)
{
    const double big = std::ldexp(1.0, 53);
    // Rows of two cells: to 2^53, + 1 is lost, + 1 lost again, then - 1 gives 2^53 - 1 exactly
    // (the 1s added to each other first would give 2^53 + 2 and 2^53); the last row adds 0.
    const std::vector<std::int8_t> rows = {1, 1, 1, 1, 1, 1, 1, -1, 0, 0};
    const Reals weights = {big, 1, 1, 1, 5};
    OnEachVectors([&] {
        Reals sum = {0, 0};
        AddWeighed(sum.data(), rows.data(), weights.data(), 5, 2);
        EXPECT_EQ(sum, (Reals{big, big - 1}));
        AddWeighed(sum.data(), rows.data(), weights.data(), 0, 2);
        EXPECT_EQ(sum, (Reals{big, big - 1}));
    });
}

// The memory's step from its narrowest copy (cells, floats or the doubles), on both cores where it
// is large, against the order of kernels.h on the doubles.
TEST(Kernels, TheStepIsTheOrderOnEveryCopyAndEveryCore)
{
    struct Case {
        std::string values;
        std::size_t neurons, patterns;
    };
    // 1,100 patterns of 1,000 neurons are past the size where a step takes every core.
    const Case cases[] = {{"cells", 1000, 1100}, {"floats", 1000, 1100}, {"doubles", 1000, 1100}, {"cells", 37, 300},
                          {"doubles", 5, 3}};
    std::mt19937_64 random(13);
    for (const Case& c : cases) {
        const std::size_t n = c.neurons, p = c.patterns;
        Reals patterns(n * p);
        if (c.values == "cells")
            for (double& v : patterns) v = random() % 2 ? 1.0 : -1.0;
        else if (c.values == "floats")
            for (double& v : patterns) v = static_cast<double>(static_cast<float>(random() % 256) / 255.0f);
        else
            for (double& v : patterns) v = static_cast<double>(random() % 256) / 255.0;
        const ModernMemory memory(patterns, n, 4.0 / std::sqrt(static_cast<double>(n)));
        ASSERT_EQ(memory.Cells().empty(), c.values != "cells");
        ASSERT_EQ(memory.Floats().empty(), c.values != "floats");
        const Reals state = Spread(n, random);
        Reals attention = Spread(p, random);
        for (std::size_t mu = 0; mu < p; mu += 5) attention[mu] = 0.0;

        Reals similarities(p), weighed(n, 0.0);
        for (std::size_t mu = 0; mu < p; ++mu) similarities[mu] = OrderedDot(&patterns[mu * n], state.data(), n);
        for (std::size_t from = 0; from < p; from += kModernRun) {
            const std::size_t rows = std::min(kModernRun, p - from);
            Reals run(n, 0.0);
            OrderedAddWeighed(run.data(), &patterns[from * n], &attention[from], rows, n);
            for (std::size_t i = 0; i < n; ++i) weighed[i] = from == 0 ? run[i] : weighed[i] + run[i];
        }
        OnEachVectors([&] {
            SCOPED_TRACE(c.values + ", " + std::to_string(p) + " patterns of " + std::to_string(n));
            EXPECT_EQ(Similarities(memory, state), similarities);
            EXPECT_EQ(Weighed(memory, attention), weighed);
        });
    }
}

}  // namespace
