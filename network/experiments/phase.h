// The phase diagram of the discrete memory in the plane of load and temperature: the overlap that
// noisy runs keep with a stored pattern, measured, beside the replica-symmetric theory of Amit,
// Gutfreund and Sompolinsky (1987), which the program solves itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "memory/memory.h"

namespace hopfield {

struct PhaseOptions {
    std::size_t neurons = 1000;
    std::vector<double> loads;         // alpha = P / N; each point stores P = round(alpha N) patterns, at least 1
    std::vector<double> temperatures;  // T >= 0
    std::size_t trials = 5;            // memories drawn for each load, each run at every temperature
    int sweeps = 40;                   // random-order sweeps a run
};

struct PhasePoint {
    double load = 0.0;
    std::size_t patterns = 0;
    double temperature = 0.0;
    double overlap = 0.0;  // the runs' overlap with their pattern, each averaged over the second half of the sweeps
    double spread = 0.0;   // the runs' standard deviation about that mean
    double theory = 0.0;   // m(alpha, T), the retrieval solution
};

// The points of load options.loads[a], one for each temperature. Trial t of the P patterns that
// load stores learns them as drawn from Generator(seed, P * 2^32 + t * 2^16 + 65535) by
// settings.rule, and its run at temperature T starts at its first pattern and makes random-order
// sweeps drawn from Generator(seed, P * 2^32 + t * 2^16 + round(1000 T)). So any point can be run
// on its own, on every core, and gives the same numbers as in any grid. Trials below 2^16,
// temperatures at most 10.
std::vector<PhasePoint> PhaseRow(const PhaseOptions& options, const Settings& settings, std::size_t a);
// Bytes PhaseRow(options, settings, a) holds at the most: every trial's patterns and memory, and the
// runs on every core; what is refused as too large before it is tried.
double PhaseBytesNeeded(const PhaseOptions& options, const Settings& settings, std::size_t a);

// The replica-symmetric retrieval overlap m(alpha, T), followed from m = 1 by iterating
//   m = <tanh(beta (m + sqrt(alpha r) z))>, q = <tanh^2(beta (m + sqrt(alpha r) z))>,
//   r = q / (1 - beta (1 - q))^2,  beta = 1 / T, z a standard Gaussian,
// and at T = 0 their limits (m = erf(m / sqrt(2 alpha r)), r = 1 / (1 - C)^2,
// C = sqrt(2 / (pi alpha r)) e^(-m^2 / (2 alpha r))), which stand in below T = 0.0075 too. 0 where
// no retrieval solution is left; at alpha = 0, the root of m = tanh(m / T). Gaussian averages by
// Simpson's rule on [-8, 8], nodes close enough for the steepest tanh; e^x by exact.h: the same
// bits on every platform.
double TheoryOverlap(double load, double temperature);
// The spin-glass temperature T_g = 1 + sqrt(alpha): above it, only the paramagnetic phase.
double GlassTemperature(double load);
// The standard normal's tail past x >= 0, Phi(-x), by the theory's own Simpson's rule.
double NormalTail(double x);

}  // namespace hopfield
