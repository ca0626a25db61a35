// The capacity experiment: memories of random patterns, learned and probed from noisy starts, a row
// for each count of patterns (dense and sparse patterns, every rule; the continuous memory's rows
// are in modern/modern.h, the phase diagram in phase.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "memory/memory.h"

namespace hopfield {

struct CapacityOptions {
    std::size_t neurons = 100;
    std::size_t from = 1, to = 10, step = 1;  // pattern counts
    std::size_t trials = 20;
    double noise = 0.1;
    double activity = 0.5;  // the fraction of each pattern's cells on, on average
    bool best_threshold = false;  // the covariance rule: each row at the threshold that recalls most
};

struct CapacityRow {
    std::size_t patterns = 0;
    double load = 0;      // patterns / neurons
    double recalled = 0;  // fraction of runs that end exactly at their pattern
    double overlap = 0;   // mean final overlap with it
    double stable = 0;    // fraction of stored patterns that are fixed points
    double errors = 0;    // sparse rows: the cells an end gets wrong, in units of the pattern's N a on cells
    double information = 0;  // sparse rows: bits stored per weight, load (H(a) - H(xi | end))
    double threshold = 0;    // the covariance rule's rows: the theta they ran at
    double learned = 0;      // the perceptron rule's rows: the fraction of neurons whose row reached the margin
};

// What one trial of a capacity row counts over its runs.
struct CapacityTrial {
    std::size_t recalled = 0, stable = 0;
    double overlap = 0.0;  // summed over the trial's runs, in pattern order
    std::size_t learned = 0;  // the rows that reached their goal (the perceptron's margin)
};
// The row for count patterns from its trials' counts, added in trial order, so that the numbers
// never depend on how many cores ran the trials.
CapacityRow CapacityRowOf(const CapacityOptions& options, std::size_t count, std::span<const CapacityTrial> trials);

// One row: trials memories of count random patterns, each learned and probed from every pattern
// with round(noise N) cells flipped. Trial t draws from Generator(seed, count * 2^20 + t), so any
// row, or any part of one, can be run on its own and gives the same numbers.
CapacityRow CapacityPoint(const CapacityOptions& options, const Settings& settings, std::size_t count);
// Whether a row's trials can run apart and be added up by CapacityRowOf: every rule's row but the
// sequence rule's and sparse rows (whose trials count more than CapacityTrial holds).
bool CapacityRowSplits(const CapacityOptions& options, const Settings& settings);
// Trials first .. first + trials - 1 of such a row, each exactly as CapacityPoint runs it.
std::vector<CapacityTrial> CapacityTrials(const CapacityOptions& options, const Settings& settings, std::size_t count,
                                          std::size_t first, std::size_t trials);

// The sequence rule's row: trials cycles of count random patterns (each drawn as a row's trial
// draws them, from Generator(seed, count * 2^20 + t)), each run with sync updates from its first
// pattern, round(noise N) cells flipped, for 2 count steps. recalled is the fraction of runs that
// kept the sequence (an overlap of at least 0.9 with the pattern due at each of the last count
// steps), overlap the mean of that overlap over those steps, stable the fraction of patterns whose
// one step is exactly the next pattern. CapacityPoint runs it for the sequence rule.
CapacityRow SequenceCapacityPoint(const CapacityOptions& options, const Settings& settings, std::size_t count);
double SequenceCapacityBytesNeeded(const CapacityOptions& options, std::size_t count);
// Tests compare the 16-bit kernels' trials (on unless set) with the memory's own dynamics.
void UseSequenceKernels(bool use);

// Whether a row runs as sparse patterns do (SparseCapacityPoint): the covariance rule's, or any
// rule's at an activity other than 1/2.
bool SparseCapacityRows(const CapacityOptions& options, const Settings& settings);
// The sparse row: trials memories of count patterns drawn with each cell on with probability
// activity (Generator::Pattern(n, a), from Generator(seed, count * 2^20 + t)), in 0/1 states, the
// covariance rule's a the activity. A start moves round(noise K) of the pattern's K on cells to
// cells that were off; overlap is the end's SparseOverlap with it (rules/covariance.h), recalled
// the runs that end exactly at their pattern, errors the cells they get wrong over N a, stable
// the patterns that are fixed points, information the bits a weight holds: the load times what
// an end tells of its pattern, H(a) less H(xi | end) over all the ends' cells. CapacityPoint runs
// it where SparseCapacityRows says so. With best_threshold, the covariance rule's row is the one
// at the theta of kBestThresholds that recalls most (then whose ends overlap most), nearest the
// default 1/2 - a among equals, every theta from the same draws.
CapacityRow SparseCapacityPoint(const CapacityOptions& options, const Settings& settings, std::size_t count);
// The thetas that best_threshold tries: -a + k / 20 for k = 0 to 20, from a stored pattern's net
// input at its off cells to that at its on cells.
std::vector<double> BestThresholds(double activity);
// Whether SparseCapacityPoint runs the covariance rule's own kernel (async updates at T = 0, up to
// 65,535 patterns and P N below 2^31), the same rows for a fraction of the cost.
bool SparseKernelRuns(const CapacityOptions& options, const Settings& settings, std::size_t count);
// H(p) = -p log2 p - (1 - p) log2 (1 - p), the binary entropy in bits; 0 at 0 and 1.
double BinaryEntropy(double p);
// The integral from x to infinity of (t - x)^power times the Gaussian density, for power 1 or 2.
double GaussianTail(double x, int power);
// The most patterns of activity a that any weights with the best threshold hold as fixed points,
// as a fraction of N (Gardner, 1988): 2 at a = 1/2, about 1 / (2 a |ln a|) as a -> 0.
double GardnerCapacity(double activity);
// The most information a weight can hold for patterns of activity a, GardnerCapacity(a) H(a) bits:
// 2 at a = 1/2, falling to 1 / (2 ln 2) = 0.721 as a -> 0.
double GardnerBits(double activity);
// Tests compare the covariance rule's kernel trials (on unless set) with the memory's own dynamics.
void UseSparseKernels(bool use);
// The load up to which sparse patterns are stored as a -> 0 (Tsodyks and Feigel'man, 1988):
// 1 / (2 a |ln a|).
double SparseCapacity(double activity);

// Bytes CapacityPoint holds at the most for a row of count patterns: its trials at once on every
// core, each with its patterns and memory; what is refused as too large before it is tried.
double CapacityBytesNeeded(const CapacityOptions& options, const Settings& settings, std::size_t count);

// The count random patterns of n cells that trial t of a capacity row draws first: each cell -1 or
// +1 with probability 1/2, from Generator(seed, count * 2^20 + t).
std::vector<State> TrialPatterns(std::size_t count, std::size_t n, std::uint64_t seed, std::size_t t);

// Sync trials of hebb memories of at least this many neurons (4,097 unless set) learn W as bytes
// and keep their net inputs by its columns; smaller ones keep 16-bit columns as runs need them.
// The counts are the same either way: tests set it low to compare the two.
void UseByteWeightsFrom(std::size_t neurons);

// The load up to which the sequence rule plays its cycle under sync updates at T = 0, as N grows
// (Duering, Coolen and Sherrington, 1998, by generating functionals), twice the static 0.138.
inline constexpr double kSequenceCapacity = 0.269;
// hebb's retrieval capacity with clipped weights, sign(sum xi_i xi_j) (Sompolinsky 1986; van
// Hemmen and Kuehn 1986): about 0.10 against 0.138.
inline constexpr double kClippedCapacity = 0.102;
// The patterns stored per connection kept as asymmetric dilution grows extreme, P / (c N) -> 2/pi
// (Derrida, Gardner and Zippelius, 1987).
inline constexpr double kDilutedCapacity = 0.63661977236758134;

// The loads that the literature marks: 0.138, 1/(2 ln N) and 1/(4 ln N).
std::vector<double> ReferenceLoads(std::size_t neurons);
// The one-step estimate of the stable fraction of hebb's P random patterns of N cells: a cell's
// net input is its own bit times N plus crosstalk of spread sqrt(N P), so it goes wrong in a step
// with chance Phi(-sqrt(N / P)), and a pattern is stable where none of its N cells does:
// (1 - Phi(-sqrt(N / P)))^N.
double OneStepStable(std::size_t neurons, std::size_t patterns);
// The patterns a dense memory of F(x) = x^n recalls exactly, N^(n - 1) / (2 (2n - 3)!! ln N) (Krotov
// and Hopfield, 2016): its scaling law, as 0.138 N is hebb's; at n = 2, hebb's N / (2 ln N). NaN
// for fewer than 2 neurons, where ln N is 0.
double DenseCapacity(std::size_t neurons, int degree);

}  // namespace hopfield
