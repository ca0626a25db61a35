#include "experiments.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "exact.h"
#include "parallel.h"

namespace hopfield {

State MapStart(std::uint64_t k, std::size_t neurons, Values values)
{
    State state(neurons);
    const Cell off = values == Values::binary ? 0 : -1;
    for (std::size_t i = 0; i < neurons; ++i) state[i] = (k >> i) & 1u ? 1 : off;
    return state;
}

namespace {

std::uint32_t Code(const State& state)
{
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < state.size(); ++i)
        if (state[i] > 0) code |= std::uint32_t{1} << i;
    return code;
}

}  // namespace

std::vector<MapEnd> MapStates(const Memory& memory)
{
    const Settings& settings = memory.Learned();
    const std::size_t n = memory.Neurons();
    const std::uint64_t starts = std::uint64_t{1} << n;
    Dynamics dynamics(memory);
    Generator unused(0);  // sync and async steps draw nothing
    std::vector<std::uint32_t> history;
    std::vector<MapEnd> ends;
    std::unordered_map<std::uint64_t, std::size_t> index;  // (code, end, cycle) to its place in ends
    State start;
    for (std::uint64_t k = 0; k < starts; ++k) {
        start = MapStart(k, n, settings.values);
        dynamics.Start(start);
        history.assign(1, static_cast<std::uint32_t>(k));
        End end = End::step_limit;
        std::size_t cycle = 0;
        std::uint32_t code = static_cast<std::uint32_t>(k);
        for (int step = 0; step < settings.max_steps; ++step) {
            const bool changed = dynamics.Step(unused);
            if (!changed) {
                end = End::fixed_point;
                break;
            }
            code = Code(dynamics.Now());
            const auto seen = std::find(history.begin(), history.end(), code);
            if (seen != history.end()) {
                end = End::cycle;
                cycle = static_cast<std::size_t>(history.end() - seen);
                code = *std::min_element(seen, history.end());  // the same state for every way in
                break;
            }
            history.push_back(code);
        }
        const std::uint64_t key = code | std::uint64_t{static_cast<unsigned>(end)} << 32 | std::uint64_t{cycle} << 34;
        const auto [place, added] = index.try_emplace(key, ends.size());
        if (added) ends.push_back(MapEnd{MapStart(code, n, settings.values), end, cycle, 0, k});
        ++ends[place->second].basin;
    }
    std::stable_sort(ends.begin(), ends.end(), [](const MapEnd& a, const MapEnd& b) { return a.basin > b.basin; });
    return ends;
}

namespace {

struct Trial {
    std::size_t recalled = 0, stable = 0;
    double overlap = 0.0;  // summed over the trial's runs, in pattern order
};

Trial RunTrial(const CapacityOptions& options, const Settings& settings, std::size_t count, std::size_t t)
{
    const std::size_t n = options.neurons;
    const std::size_t flips = static_cast<std::size_t>(std::round(options.noise * static_cast<double>(n)));
    const Cell off = settings.values == Values::binary ? 0 : -1;
    Generator generator(settings.seed, (std::uint64_t{count} << 20) + t);
    std::vector<State> patterns;
    for (std::size_t mu = 0; mu < count; ++mu) patterns.push_back(generator.Pattern(n));
    const Memory memory(patterns, n, settings);
    Dynamics dynamics(memory);
    Trial trial;
    for (const State& xi : patterns) {
        dynamics.Start(InValues(xi, settings.values));
        if (dynamics.IsFixedPoint()) ++trial.stable;
    }
    for (const State& xi : patterns) {
        State start = InValues(xi, settings.values);
        for (std::uint32_t i : generator.Choose(flips, n)) start[i] = start[i] > 0 ? off : 1;
        const Run run = Recall(memory, start, generator);
        const State final_state = Bipolar(run.states.back(), settings.values);
        std::int64_t dot = 0;
        for (std::size_t i = 0; i < n; ++i) dot += xi[i] * final_state[i];
        if (dot == static_cast<std::int64_t>(n)) ++trial.recalled;
        trial.overlap += static_cast<double>(dot) / static_cast<double>(n);
    }
    return trial;
}

}  // namespace

CapacityRow CapacityPoint(const CapacityOptions& options, const Settings& settings, std::size_t count)
{
    // Trials are independent (each has its own stream), so they run on every core there is; their
    // sums are added in trial order, so the numbers never depend on how many cores that is.
    std::vector<Trial> trials(options.trials);
    ParallelFor(trials.size(), [&](std::size_t t) { trials[t] = RunTrial(options, settings, count, t); });
    std::size_t recalled = 0, stable = 0;
    double overlap = 0.0;
    for (const Trial& trial : trials) {
        recalled += trial.recalled;
        stable += trial.stable;
        overlap += trial.overlap;
    }
    CapacityRow row;
    const double runs = static_cast<double>(count * options.trials);
    row.patterns = count;
    row.load = static_cast<double>(count) / static_cast<double>(options.neurons);
    if (runs > 0) {
        row.recalled = static_cast<double>(recalled) / runs;
        row.overlap = overlap / runs;
        row.stable = static_cast<double>(stable) / runs;
    }
    return row;
}

std::vector<double> ReferenceLoads(std::size_t neurons)
{
    const double ln = Log(static_cast<double>(neurons));
    return {0.138, 1.0 / (2.0 * ln), 1.0 / (4.0 * ln)};
}

}  // namespace hopfield
