#include "experiments/phase.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/exact.h"
#include "base/parallel.h"

namespace hopfield {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Simpson's rule on [-8, 8]: the nodes z_k and the weights w_k, which hold the Gaussian density,
// so that <f(z)> is the sum of w_k f(z_k). intervals is even.
struct Nodes {
    std::vector<double> z, w;
};

Nodes Gaussian(int intervals)
{
    Nodes out;
    const double h = 16.0 / intervals, density = 1.0 / std::sqrt(2.0 * kPi);
    for (int k = 0; k <= intervals; ++k) {
        const double z = -8.0 + h * k;
        const double simpson = k == 0 || k == intervals ? 1.0 : k % 2 ? 4.0 : 2.0;
        out.z.push_back(z);
        out.w.push_back(h / 3.0 * simpson * density * Exp(-z * z / 2.0));
    }
    return out;
}

double Tanh(double x)
{
    if (x > 20.0) return 1.0;
    if (x < -20.0) return -1.0;
    const double e = Exp(2.0 * x);
    return (e - 1.0) / (e + 1.0);
}

// The standard Gaussian's density, and its integral from 0 to x >= 0 by Simpson's rule.
double Density(double x) { return Exp(-x * x / 2.0) / std::sqrt(2.0 * kPi); }

double HalfIntegral(double x)
{
    x = std::min(x, 10.0);
    constexpr int n = 200;
    const double h = x / n;
    double sum = Density(0.0) + Density(x);
    for (int k = 1; k < n; ++k) sum += (k % 2 ? 4.0 : 2.0) * Density(h * k);
    return sum * h / 3.0;
}

// m = tanh(m / T), the load-free memory: 0 at T >= 1, else its positive root, by bisection.
double FreeOverlap(double temperature)
{
    if (temperature >= 1.0) return 0.0;
    if (temperature == 0.0) return 1.0;
    double low = 1e-12, high = 1.0;
    for (int k = 0; k < 200; ++k) {
        const double mid = (low + high) / 2.0;
        (Tanh(mid / temperature) > mid ? low : high) = mid;
    }
    return (low + high) / 2.0;
}

constexpr int kMostIterations = 2000;
constexpr double kConverged = 1e-10;
constexpr double kGone = 1e-4;  // an overlap below this is the retrieval solution gone

double ZeroTemperatureOverlap(double load)
{
    double m = 1.0, r = 1.0;
    for (int k = 0; k < kMostIterations; ++k) {
        const double sigma = std::sqrt(load * r);
        const double next = 2.0 * HalfIntegral(m / sigma);
        const double c = std::min(2.0 * Density(next / sigma) / sigma, 0.99);
        r = 1.0 / ((1.0 - c) * (1.0 - c));
        const bool done = std::fabs(next - m) < kConverged;
        m = next;
        if (done) break;
    }
    // 2 Phi - 1 summed in doubles can pass 1 by a rounding (at load 0.01); an overlap never does.
    return m < kGone ? 0.0 : std::min(m, 1.0);
}

double NoisyOverlap(double load, double temperature)
{
    // tanh(beta (m + sigma z)) turns from -1 to 1 over about 4 / (beta sigma) of z, sigma at most
    // about 1.5 in the retrieval phase: nodes a tenth of that apart, 0.1 at the most.
    // Colder than that (T below 0.0075) the nodes would pass 8,000, and the T = 0 limit is within
    // e^(-1/T) of the answer: it stands for it.
    const double beta = 1.0 / temperature, nodes = std::max(8.0 * 1.5 * beta / 0.4, 80.0);
    if (nodes > 4000.0) return ZeroTemperatureOverlap(load);
    const Nodes g = Gaussian(2 * static_cast<int>(std::ceil(nodes)));
    double m = 1.0, q = 1.0, r = 1.0;
    for (int k = 0; k < kMostIterations; ++k) {
        const double sigma = std::sqrt(load * r);
        double next_m = 0.0, next_q = 0.0;
        for (std::size_t j = 0; j < g.z.size(); ++j) {
            const double t = Tanh(beta * (m + sigma * g.z[j]));
            next_m += g.w[j] * t;
            next_q += g.w[j] * t * t;
        }
        const double d = std::max(1.0 - beta * (1.0 - next_q), 0.01);
        r = next_q / (d * d);
        const bool done = std::fabs(next_m - m) + std::fabs(next_q - q) < kConverged;
        m = next_m;
        q = next_q;
        if (done) break;
    }
    return m < kGone ? 0.0 : m;
}

// The streams of a point name its values, not its place in the grid, so that a point run on its
// own (as the lab's workers run them) draws what it draws in any grid.
std::uint64_t Stream(std::size_t patterns, std::size_t trial, std::uint64_t kind)
{
    return (std::uint64_t{patterns} << 32) | (std::uint64_t{trial} << 16) | kind;
}

constexpr std::uint64_t kPatternStream = 65535;

std::uint64_t NoiseStream(double temperature) { return static_cast<std::uint64_t>(std::llround(temperature * 1000.0)); }

}  // namespace

double TheoryOverlap(double load, double temperature)
{
    if (load <= 0.0) return FreeOverlap(temperature);
    return temperature <= 0.0 ? ZeroTemperatureOverlap(load) : NoisyOverlap(load, temperature);
}

double GlassTemperature(double load) { return 1.0 + std::sqrt(load); }

double NormalTail(double x) { return std::max(0.0, 0.5 - HalfIntegral(x)); }

double PhaseBytesNeeded(const PhaseOptions& options, const Settings& settings, std::size_t a)
{
    const std::size_t n = options.neurons;
    const std::size_t count = std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(options.loads[a] * static_cast<double>(n))));
    // Every trial's patterns and memory are held together; learning is on every core at once, and
    // so are the runs.
    const double at_once = static_cast<double>(std::min<std::size_t>(options.trials, Cores()));
    return static_cast<double>(options.trials) * (static_cast<double>(n * count) + KeptBytes(settings, count, n)) +
           at_once * (LearningBytes(settings, count, n) + 24.0 * static_cast<double>(n));
}

std::vector<PhasePoint> PhaseRow(const PhaseOptions& options, const Settings& settings, std::size_t a)
{
    const std::size_t n = options.neurons, temperatures = options.temperatures.size(), trials = options.trials;
    const double load = options.loads[a];
    const std::size_t count = std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(load * static_cast<double>(n))));
    Settings learned = settings;
    learned.update = Update::random;
    learned.values = Values::bipolar;
    learned.temperature = 0.0;
    // The trials' memories first, then every run of the row: as many jobs as trials times
    // temperatures, so that both cores stay busy to the end.
    std::vector<std::vector<State>> patterns(trials);
    std::vector<std::optional<Memory>> memories(trials);
    ParallelFor(trials, [&](std::size_t t) {
        Generator draw(settings.seed, Stream(count, t, kPatternStream));
        for (std::size_t mu = 0; mu < count; ++mu) patterns[t].push_back(draw.Pattern(n));
        memories[t].emplace(patterns[t], n, learned);
    });
    std::vector<double> overlaps(trials * temperatures, 0.0);  // run (t, b) at t * temperatures + b
    const std::size_t sweeps = static_cast<std::size_t>(options.sweeps), from = SecondHalf(sweeps);
    ParallelFor(trials * temperatures, [&](std::size_t job) {
        const std::size_t t = job / temperatures, b = job % temperatures;
        if (!memories[t]) return;  // a stop was asked for while the memories were learned
        const State& first = patterns[t].front();
        Dynamics dynamics(*memories[t], options.temperatures[b]);
        dynamics.Start(first);
        Generator noise(settings.seed, Stream(count, t, NoiseStream(options.temperatures[b])));
        double sum = 0.0;
        const auto measure = [&] {
            std::int64_t dot = 0;
            const State& now = dynamics.Now();
            for (std::size_t i = 0; i < n; ++i) dot += first[i] * now[i];
            sum += static_cast<double>(dot) / static_cast<double>(n);
        };
        if (sweeps == 0) measure();
        for (std::size_t sweep = 1; sweep <= sweeps && !StopRequested(); ++sweep) {
            dynamics.Step(noise);
            if (sweep >= from) measure();
        }
        overlaps[job] = sum / static_cast<double>(sweeps == 0 ? 1 : sweeps - from + 1);
    });
    std::vector<PhasePoint> points(temperatures);
    ParallelFor(temperatures, [&](std::size_t b) {
        PhasePoint& point = points[b];
        point.load = load;
        point.patterns = count;
        point.temperature = options.temperatures[b];
        double sum = 0.0, squares = 0.0;
        for (std::size_t t = 0; t < trials; ++t) sum += overlaps[t * temperatures + b];
        point.overlap = sum / static_cast<double>(trials);
        for (std::size_t t = 0; t < trials; ++t) {
            const double d = overlaps[t * temperatures + b] - point.overlap;
            squares += d * d;
        }
        point.spread = std::sqrt(squares / static_cast<double>(trials));
        point.theory = TheoryOverlap(load, point.temperature);
    });
    return points;
}

}  // namespace hopfield
