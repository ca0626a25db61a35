// The continuous ("modern") Hopfield memory: real-valued patterns, a state that moves to the
// patterns' average weighed by softmax(beta X^T state) in one step, its energy, what an end state
// is in words, the sweep over beta, and the capacity experiment for it.
//
// Patterns are the columns x_1..x_P of X (N x P), each N values in [-1, 1]; they are kept pattern
// after pattern: value i of pattern mu is at mu * N + i. A state is N real values. Every number
// here comes from basic operations, exact.h's Exp and Log and sqrt, in an order fixed by the code
// (kernels.h's for the sums over neurons and over patterns), so that a run gives the same bits on
// every platform. Nothing here throws but std::bad_alloc.
//
// It is not a rule of rules/rule.h's table, though users name it as one (--rule modern): its
// states are reals, not cells, so no neuron decides on the sign of its net input, and a step moves
// the whole state at once, the patterns' average weighed by softmax; nothing of Memory, Dynamics
// or RuleState holds such a state. The faces list it after the table's rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "experiments/experiments.h"
#include "memory/memory.h"

namespace hopfield {

using Reals = std::vector<double>;

// A step that changes no value by more than this ends the run at a fixed point.
inline constexpr double kModernTolerance = 1e-9;
// The patterns, in order of weight, whose weights sum to at least this are what a state holds.
inline constexpr double kModernMass = 0.99;

// Bytes a memory of this many patterns of N values and a run of it need at most (the values as
// doubles and as floats, and a run's few states), to refuse one too large before trying.
double ModernBytesNeeded(std::size_t patterns, std::size_t neurons);

// Bytes ModernCapacityPoint holds at the most for a row of count patterns: its trials at once on
// every core, each with its patterns and memory.
double ModernCapacityBytesNeeded(const CapacityOptions& options, std::size_t count);

// The scale attention uses, 1/sqrt(N): beta when none is given.
double DefaultBeta(std::size_t neurons);

class ModernMemory {
public:
    // Stores patterns.size() / neurons patterns (pattern after pattern) at inverse temperature beta > 0.
    ModernMemory(Reals patterns, std::size_t neurons, double beta);

    std::size_t Neurons() const { return neurons_; }
    std::size_t Count() const { return count_; }
    double Beta() const { return beta_; }
    std::span<const double> Pattern(std::size_t mu) const { return {patterns_.data() + mu * neurons_, neurons_}; }
    // The patterns as cells, laid out as Pattern's, where every value is -1, 0 or 1 (not -0) and
    // the kernels read cells faster (kernels.h); else empty. A step then reads an eighth of the
    // bytes, and each value widened back is the same double, so the numbers do not change.
    std::span<const Cell> Cells() const { return cells_; }
    // The patterns as floats, in the same way, where no cells are kept but every value is a float
    // exactly (as an image's grays are); else empty: half the bytes.
    std::span<const float> Floats() const { return floats_; }
    double LargestNorm() const { return largest_norm_; }  // M = max over mu of |x_mu|

private:
    std::size_t neurons_, count_;
    double beta_;
    Reals patterns_;
    std::vector<Cell> cells_;
    std::vector<float> floats_;
    double largest_norm_ = 0.0;
};

// x_mu^T state for every mu.
Reals Similarities(const ModernMemory& memory, std::span<const double> state);
// The weights p = softmax(beta X^T state): one per pattern, summing to 1.
Reals Attention(const ModernMemory& memory, std::span<const double> state);
// X p is summed in runs of this many patterns, each run a weighed sum in the order kernels.h
// fixes, then the runs' sums added in run order: the same bits on one core or many.
inline constexpr std::size_t kModernRun = 256;
// X p: the patterns' average weighed by p, the state after one step.
Reals Weighed(const ModernMemory& memory, std::span<const double> attention);
// E = -ln(sum over mu of exp(beta x_mu^T state)) / beta + state^T state / 2 + ln(P) / beta + M^2 / 2.
double ModernEnergy(const ModernMemory& memory, std::span<const double> state);
// x_mu^T state / N for every mu.
Reals ModernOverlaps(const ModernMemory& memory, std::span<const double> state);

struct ModernRun {
    std::vector<Reals> states;     // the start, then the state after each step
    std::vector<Reals> attention;  // the weights at each of those states
    End end = End::step_limit;     // fixed_point or step_limit
};

// Steps from start until a step changes no value by more than kModernTolerance, or max_steps steps.
ModernRun RecallModern(const ModernMemory& memory, std::span<const double> start, int max_steps);

enum class Holds { one, some, all };  // one pattern, a metastable blend of some, the average of all
struct Reading {
    Holds holds = Holds::one;
    std::vector<std::size_t> patterns;  // by weight, largest first, until they sum to kModernMass
};
// What a state with these weights is.
Reading ReadAttention(std::span<const double> attention);

// beta from FROM, times FACTOR while it stays at most TO (with a part in 10^9 to spare).
Reals BetaLadder(double from, double to, double factor);

struct BetaPoint {
    double beta = 0.0;
    End end = End::step_limit;
    std::size_t steps = 0;
    Reading reading;
    double largest = 0.0;   // the largest weight at the end
    double distance = -1.0; // |end - target| / sqrt(N), or -1 without a target
};
// Runs from start at each beta; the distance is to pattern target (when target < P).
std::vector<BetaPoint> SweepBeta(const Reals& patterns, std::size_t neurons, std::span<const double> start,
                                 std::size_t target, const Reals& betas, int max_steps);

// The capacity row for modern memories, as CapacityPoint draws them: recalled when the sign of
// every cell of the end equals the pattern (0 counts as off); stable when one step from the pattern
// keeps every sign.
CapacityRow ModernCapacityPoint(const CapacityOptions& options, double beta, int max_steps, std::uint64_t seed,
                                std::size_t count);
// Trials first .. first + trials - 1 of that row, each as ModernCapacityPoint runs it.
std::vector<CapacityTrial> ModernCapacityTrials(const CapacityOptions& options, double beta, int max_steps, std::uint64_t seed,
                                                std::size_t count, std::size_t first, std::size_t trials);

const char* Name(Holds holds);

}  // namespace hopfield
