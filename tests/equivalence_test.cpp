// hopfield with the three programs' memories (the example files) moves as the programs do: hebb
// learns their weight matrices, and one synchronous step with tie off gives each program's
// recalled pattern for every test pattern of 0s and 1s.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "io/cells.h"
#include "example_file.h"
#include "memory.h"
#include "memory/memory.h"
#include "patterns.h"

// The two single-pattern programs' tables have the same names; each gets a namespace here.
namespace recall8 {
#include "../programs/single/recall8/stored_pattern.h"
}
namespace recall16 {
#include "../programs/single/recall16/stored_pattern.h"
}

using namespace hopfield;

namespace {

Memory OneStep(const PatternFile& file, Values values)
{
    Settings s;
    s.rule = Rule::hebb;
    s.update = Update::sync;
    s.tie = Tie::off;
    s.values = values;
    s.max_steps = 1;
    return Memory(file.patterns, file.rows * file.columns, s);
}

template <std::size_t N>
void ExpectSameWeights(const WeightMatrix<N>& weights, const Memory& memory)
{
    const std::vector<double> w = memory.Weights();
    for (std::size_t r = 0; r < N; ++r)
        for (std::size_t c = 0; c < N; ++c) EXPECT_EQ(w[r * N + c], weights[r][c]) << r << "," << c;
}

// recall8 and recall16: binary states, the stored pattern as the file holds it.
template <std::size_t N>
void SinglePatternProgram(const std::string& example, const std::array<std::int32_t, N>& table)
{
    const PatternFile file = Example(example);
    ASSERT_EQ(file.patterns.size(), 1u);
    EXPECT_EQ(State(table.begin(), table.end()), file.patterns[0]);
    const Memory memory = OneStep(file, Values::binary);
    const PatternVector<N> stored = table;
    const PatternVector<N>* const patterns[] = {&stored};
    WeightMatrix<N> weights;
    CalculateWeightMatrix(patterns, weights);
    ExpectSameWeights(weights, memory);

    Generator unused(1);
    for (std::uint32_t k = 0; k < (1u << N); ++k) {
        PatternVector<N> test;
        State start(N);
        for (std::size_t i = 0; i < N; ++i) start[i] = static_cast<Cell>(test[i] = (k >> i) & 1);
        NetVector<N> net;
        RecallVector<N> recalled;
        EvaluatePattern(weights, test, net, recalled);
        const hopfield::Run run = Recall(memory, start, unused);
        ASSERT_EQ(run.states.size(), 2u);
        ASSERT_EQ(run.states[1], State(recalled.begin(), recalled.end())) << example << " test pattern " << k;
    }
}

}  // namespace

TEST(ThreePrograms, Recall8EveryTestPattern) { SinglePatternProgram("recall8.cells", recall8::kStoredPattern); }

TEST(ThreePrograms, Recall16EveryTestPattern) { SinglePatternProgram("recall16.cells", recall16::kStoredPattern); }

// signrecall: bipolar states, its 0s taken as -1 as the program takes them.
TEST(ThreePrograms, SignrecallEveryTestPattern)
{
    const PatternFile file = Example("plus-minus.cells");
    ASSERT_EQ(file.names, (std::vector<std::string>{"PLUS", "MINUS"}));
    PatternVector<9> plus = PLUS, minus = MINUS;
    BiPolarize(plus);
    BiPolarize(minus);
    EXPECT_EQ(State(plus.begin(), plus.end()), file.patterns[0]);
    EXPECT_EQ(State(minus.begin(), minus.end()), file.patterns[1]);
    const PatternVector<9>* const patterns[] = {&plus, &minus};
    WeightMatrix<9> weights;
    CalculateWeightMatrix(patterns, weights);
    const Memory memory = OneStep(file, Values::bipolar);
    ExpectSameWeights(weights, memory);

    Generator unused(1);
    for (std::uint32_t k = 0; k < 512; ++k) {
        PatternVector<9> test;
        for (std::size_t i = 0; i < 9; ++i) test[i] = (k >> i) & 1;
        State start(test.begin(), test.end());
        for (Cell& c : start) c = c ? 1 : -1;
        BiPolarize(test);
        NetVector<9> net;
        RecallVector<9> recalled;
        EvaluatePattern(weights, test, net, recalled);
        const hopfield::Run run = Recall(memory, start, unused);
        ASSERT_EQ(run.states.size(), 2u);
        State expected(9);
        for (std::size_t i = 0; i < 9; ++i) expected[i] = recalled[i] ? 1 : -1;
        ASSERT_EQ(run.states[1], expected) << "test pattern " << k;
    }
}
