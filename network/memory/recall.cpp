// A run to its end, and what is said of a state: its energy, overlaps, the pattern or mixture it is.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "kernels/kernels.h"
#include "memory/memory.h"

namespace hopfield {

namespace {

std::uint64_t Hash(const State& state)
{
    std::uint64_t h = 1469598103934665603ull;
    for (Cell c : state) h = (h ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
    return h;
}

}  // namespace

Run Recall(const Memory& memory, std::span<const Cell> start, Generator& generator)
{
    return Recall(memory, start, generator, {});
}

Run Recall(const Memory& memory, std::span<const Cell> start, Generator& generator, const Keep& keep)
{
    const Settings& settings = memory.Settings();
    Dynamics dynamics(memory);
    dynamics.Start(start);
    // A state seen before means a cycle only where a step is a function of the state; only then
    // are the states looked back at, and kept where keep takes them.
    const bool deterministic = settings.update != Update::random;
    const bool noisy = settings.temperature > 0.0;
    Run run;
    double energy = 0.0;  // the last state's, kept: a step that changes nothing leaves it
    const auto add = [&](std::span<const Cell> state, bool changed) {
        if (keep) {
            if (changed) energy = dynamics.Energy();
            keep(state, energy);
        }
        if (!keep || (deterministic && !noisy)) run.states.emplace_back(state.begin(), state.end());
    };
    add(start, true);
    // With held notes a step depends on the state delay steps back as well as on the state now: the
    // memory is where it is only when the last delay + 1 states are (the start standing for those
    // before it). It stands still when they are one state and a step changes nothing, and has come
    // round when they are the same as at an earlier step.
    const std::size_t window = settings.lambda > 0.0 ? static_cast<std::size_t>(settings.delay) + 1 : 1;
    std::size_t same = window;  // how many of the last states are the state now
    // The steps seen, by a hash of their last window states (a rolling sum of the states' hashes
    // times powers of kBase): a step looks up its own, not every one before it, so that a run of a
    // million steps is not a trillion comparisons, nor a held note's repeats each a window's.
    constexpr std::uint64_t kBase = 1099511628211ull;
    std::uint64_t leaving_weight = 1;  // kBase^window
    for (std::size_t b = 0; b < window; ++b) leaving_weight *= kBase;
    std::vector<std::uint64_t> hashes{Hash(State(start.begin(), start.end()))};
    std::uint64_t windowed = 0;
    for (std::size_t b = 0; b < window; ++b) windowed = windowed * kBase + hashes[0];
    std::unordered_multimap<std::uint64_t, std::size_t> seen{{windowed, 0}};
    const auto repeats = [&](std::size_t earlier, std::size_t now) {
        for (std::size_t back = 0; back < window; ++back)
            if (run.states[earlier >= back ? earlier - back : 0] != run.states[now >= back ? now - back : 0]) return false;
        return true;
    };
    const auto finish = [&](End end, std::size_t cycle) {
        run.end = end;
        run.cycle = cycle;
        if (keep) run.states = {dynamics.Now()};
        return run;
    };
    for (int step = 0; step < settings.max_steps && !StopRequested(); ++step) {
        const bool changed = dynamics.Step(generator);
        add(dynamics.Now(), changed);
        if (noisy) continue;  // no state is an end: a neuron may flip at any step
        if (!changed && same == window) return finish(End::fixed_point, 0);
        same = changed ? 1 : std::min(same + 1, window);
        if (!deterministic) continue;
        const std::size_t now = hashes.size();
        hashes.push_back(Hash(dynamics.Now()));
        windowed = windowed * kBase + hashes[now] - hashes[now >= window ? now - window : 0] * leaving_weight;
        // The earliest step that the last states repeat.
        std::size_t earliest = now;
        for (auto [k, last] = seen.equal_range(windowed); k != last; ++k)
            if (k->second < earliest && repeats(k->second, now)) earliest = k->second;
        if (earliest < now) return finish(End::cycle, now - earliest);
        seen.emplace(windowed, now);
    }
    return finish(End::step_limit, 0);
}

std::size_t SecondHalf(std::size_t steps) { return steps == 0 ? 0 : steps / 2 + 1; }

std::vector<double> MeanOverlaps(const Memory& memory, const Run& run)
{
    std::vector<double> overlaps;
    for (std::size_t step = SecondHalf(run.states.size() - 1); step < run.states.size(); ++step) {
        const std::vector<double> each = Overlaps(memory, run.states[step]);
        overlaps.insert(overlaps.end(), each.begin(), each.end());
    }
    return MeanOverlaps(overlaps, memory.Patterns().size());
}

std::vector<double> MeanOverlaps(std::span<const double> overlaps, std::size_t patterns)
{
    std::vector<double> mean(patterns, 0.0);
    const std::size_t states = patterns == 0 ? 0 : overlaps.size() / patterns;
    for (std::size_t k = 0; k < states; ++k)
        for (std::size_t mu = 0; mu < patterns; ++mu) mean[mu] += overlaps[k * patterns + mu];
    for (double& m : mean) m /= static_cast<double>(states);
    return mean;
}

double Energy(const Memory& memory, std::span<const Cell> state)
{
    if (!memory.HasEnergy()) return std::numeric_limits<double>::quiet_NaN();
    return memory.store_->rule->Energy(state);
}

std::vector<double> PatternOverlaps(const Memory& memory)
{
    const std::vector<State>& patterns = memory.Patterns();
    std::vector<double> out;
    out.reserve(patterns.size() * patterns.size());
    for (const State& xi : patterns) {
        const std::vector<double> row = Overlaps(memory, InValues(xi, memory.Settings().values));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

State Bipolar(std::span<const Cell> state, Values values)
{
    State out(state.begin(), state.end());
    if (values == Values::binary)
        for (Cell& c : out) c = c > 0 ? 1 : -1;
    return out;
}

State InValues(std::span<const Cell> pattern, Values values)
{
    State out(pattern.begin(), pattern.end());
    if (values == Values::binary)
        for (Cell& c : out) c = c > 0 ? 1 : 0;
    return out;
}

std::vector<double> Overlaps(const Memory& memory, std::span<const Cell> state)
{
    return memory.store_->rule->Overlaps(*memory.store_->stored, Bipolar(state, memory.Settings().values));
}

std::optional<Match> FindPattern(const Memory& memory, std::span<const Cell> state)
{
    const State s = Bipolar(state, memory.Settings().values);
    const std::vector<State>& patterns = memory.Patterns();
    for (std::size_t mu = 0; mu < patterns.size(); ++mu) {
        if (patterns[mu] == s) return Match{mu, false};
        if (std::equal(s.begin(), s.end(), patterns[mu].begin(), [](Cell a, Cell b) { return a == -b; }))
            return Match{mu, true};
    }
    return std::nullopt;
}

std::optional<Mixture> FindMixture(const Memory& memory, std::span<const Cell> state)
{
    const State s = Bipolar(state, memory.Settings().values);
    const std::vector<State>& xi = memory.Patterns();
    const std::size_t p = xi.size();
    if (p < 3 || p > 32) return std::nullopt;
    for (std::size_t a = 0; a < p; ++a)
        for (std::size_t b = a + 1; b < p; ++b)
            for (std::size_t c = b + 1; c < p; ++c)
                for (int signs = 0; signs < 8; ++signs) {
                    const int sa = signs & 4 ? -1 : 1, sb = signs & 2 ? -1 : 1, sc = signs & 1 ? -1 : 1;
                    bool same = true;
                    for (std::size_t i = 0; i < s.size() && same; ++i)
                        same = (sa * xi[a][i] + sb * xi[b][i] + sc * xi[c][i] > 0 ? 1 : -1) == s[i];
                    if (same) return Mixture{{a, b, c}, {sa, sb, sc}};
                }
    return std::nullopt;
}

const char* Name(Update update)
{
    switch (update) {
    case Update::sync: return "sync";
    case Update::async: return "async";
    case Update::random: return "random";
    }
    return "";
}
const char* Name(Tie tie)
{
    switch (tie) {
    case Tie::keep: return "keep";
    case Tie::on: return "on";
    case Tie::off: return "off";
    }
    return "";
}
const char* Name(Values values) { return values == Values::binary ? "binary" : "bipolar"; }
const char* Name(Dilution dilution) { return dilution == Dilution::asymmetric ? "asymmetric" : "symmetric"; }
const char* Name(End end)
{
    switch (end) {
    case End::fixed_point: return "fixed point";
    case End::cycle: return "cycle";
    case End::step_limit: return "step limit";
    }
    return "";
}

}  // namespace hopfield
