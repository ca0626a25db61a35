#include "experiments/map.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <cstdio>
#include <optional>
#include <span>
#include <unordered_map>

#include "base/exact.h"
#include "kernels/kernels.h"
#include "base/parallel.h"
#include "rules/transform.h"

namespace hopfield {

State MapStart(std::uint64_t k, std::size_t neurons, Values values)
{
    State state(neurons);
    const Cell off = OffValue(values);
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

namespace {

// Where a run from a start of a map ends, as MapStates keys it: the end's code, its kind at bit 32,
// a cycle's length from bit 34.
std::uint64_t EndKey(std::uint32_t code, End end, std::size_t cycle)
{
    return code | std::uint64_t{static_cast<unsigned>(end)} << 32 | std::uint64_t{cycle} << 34;
}

// MapStates' run from start k, step for step, with each step looked up in next (the state after
// one step from each start; the start itself where the step changes nothing).
std::uint64_t Walk(std::uint32_t k, const std::uint32_t* next, int max_steps, std::vector<std::uint32_t>& history)
{
    history.assign(1, k);
    std::uint32_t code = k;
    for (int step = 0; step < max_steps; ++step) {
        if (next[code] == code) return EndKey(code, End::fixed_point, 0);
        code = next[code];
        const auto seen = std::find(history.begin(), history.end(), code);
        if (seen != history.end())
            return EndKey(*std::min_element(seen, history.end()), End::cycle, static_cast<std::size_t>(history.end() - seen));
        history.push_back(code);
    }
    return EndKey(code, End::step_limit, 0);
}

// The runs of a map of a hebb memory, on states as numbers (bit i is neuron i): the N by N weights
// (N <= 24) give each neuron's net input, kept up to date as neurons change, so a step costs N
// decisions and N additions per change, and the net inputs of start k + 1 follow from those of
// start k by the few bits that differ. Integers throughout: the same decisions as the memory's
// own dynamics.
class HebbMap {
    static constexpr std::size_t kWidth = kMapMaxNeurons;  // every neuron's net input, and 0s past N
    using Inputs = std::array<std::int32_t, kWidth>;

public:
    static bool Fits(const Settings& settings, std::size_t patterns, std::size_t neurons)
    {
        return settings.rule == Rule::hebb && !Transformed(settings) && settings.update != Update::random && neurons <= kMapMaxNeurons &&
               patterns < (std::size_t{1} << 26);
    }

    explicit HebbMap(const Memory& memory)
        : n_(memory.Neurons()), settings_(memory.Settings()), off_(OffValue(settings_.values)), decide_(settings_.tie, off_),
          w_(n_ * kWidth, 0)
    {
        const std::vector<State>& patterns = memory.Patterns();
        for (std::size_t i = 0; i < n_; ++i)
            for (std::size_t j = 0; j < n_; ++j) {
                if (i == j) continue;
                std::int32_t sum = 0;
                for (const State& xi : patterns) sum += xi[i] * xi[j];
                w_[j * kWidth + i] = sum;
            }
    }

    // The state one step after each of starts first .. first + count - 1 (the start itself if the
    // step changes nothing), into next.
    void Successors(std::uint32_t first, std::size_t count, std::uint32_t* next) const
    {
        Starts(first, count, [&](std::uint32_t k, std::size_t c, Inputs& h) {
            std::uint32_t code = k;
            Step(code, h);
            next[c] = code;
        });
    }

    // The end keys of starts first .. first + count - 1, into keys.
    void Run(std::uint32_t first, std::size_t count, std::uint64_t* keys) const
    {
        std::vector<std::uint32_t> history;
        Starts(first, count, [&](std::uint32_t k, std::size_t c, Inputs& h) { keys[c] = RunFrom(k, h, history); });
    }

private:
    // work(k, c, h) for starts k = first + c, c < count, with h the net inputs of start k, to change.
    template <typename Work>
    void Starts(std::uint32_t first, std::size_t count, Work work) const
    {
        Inputs start_h{}, h{};
        for (std::size_t j = 0; j < n_; ++j) Add(start_h, j, Value(first, j));
        for (std::size_t c = 0; c < count; ++c) {
            const auto k = static_cast<std::uint32_t>(first + c);
            if (c > 0) {  // from start k - 1's net inputs, by the bits that differ
                const std::uint32_t before = k - 1;
                for (std::uint32_t bits = before ^ k; bits != 0; bits &= bits - 1) {
                    const auto j = static_cast<std::size_t>(std::countr_zero(bits));
                    Add(start_h, j, Value(k, j) - Value(before, j));
                }
            }
            h = start_h;
            work(k, c, h);
        }
    }

    Cell Value(std::uint32_t code, std::size_t i) const { return (code >> i) & 1u ? Cell{1} : off_; }
    void Add(Inputs& h, std::size_t j, int delta) const
    {
        const std::int32_t* column = &w_[j * kWidth];
        for (std::size_t i = 0; i < kWidth; ++i) h[i] += delta * column[i];
    }
    Cell Decide(std::int32_t h, Cell s) const { return decide_(h, s); }
    // One step from code with net inputs h (kept up to date); whether anything changed.
    bool Step(std::uint32_t& code, Inputs& h) const
    {
        if (settings_.update == Update::sync) {
            std::uint32_t next = 0;
            for (std::size_t i = 0; i < n_; ++i)
                if (Decide(h[i], Value(code, i)) > 0) next |= std::uint32_t{1} << i;
            if (next == code) return false;
            for (std::uint32_t bits = next ^ code; bits != 0; bits &= bits - 1) {
                const auto j = static_cast<std::size_t>(std::countr_zero(bits));
                Add(h, j, Value(next, j) - Value(code, j));
            }
            code = next;
            return true;
        }
        bool changed = false;
        for (std::size_t i = 0; i < n_; ++i) {
            const Cell s = Value(code, i), v = Decide(h[i], s);
            if (v == s) continue;
            code ^= std::uint32_t{1} << i;
            Add(h, i, v - s);
            changed = true;
        }
        return changed;
    }
    // MapStates' run from start k, step for step.
    std::uint64_t RunFrom(std::uint32_t k, Inputs& h, std::vector<std::uint32_t>& history) const
    {
        history.assign(1, k);
        std::uint32_t code = k;
        for (int step = 0; step < settings_.max_steps; ++step) {
            if (!Step(code, h)) return EndKey(code, End::fixed_point, 0);
            const auto seen = std::find(history.begin(), history.end(), code);
            if (seen != history.end())
                return EndKey(*std::min_element(seen, history.end()), End::cycle, static_cast<std::size_t>(history.end() - seen));
            history.push_back(code);
        }
        return EndKey(code, End::step_limit, 0);
    }

    std::size_t n_;
    const Settings& settings_;
    Cell off_;
    TieRule decide_;
    std::vector<std::int32_t> w_;  // w_ij at j * kWidth + i, zero diagonal and zero past N
};

}  // namespace

std::vector<MapEnd> MapStates(const Memory& memory)
{
    const Settings& settings = memory.Settings();
    const std::size_t n = memory.Neurons();
    const std::uint64_t starts = std::uint64_t{1} << n;
    const bool hebb = HebbMap::Fits(settings, memory.Patterns().size(), n);
    // Up to 2^22 starts (16 MiB), each start's next state is computed once, on every core, and
    // every run looks its steps up: a run's later states are other runs' starts.
    constexpr std::size_t kMostTable = 22, kChunk = 1 << 16, kPiece = 1 << 12;
    if (hebb || n <= kMostTable) {
        const std::optional<HebbMap> map = hebb ? std::optional<HebbMap>(std::in_place, memory) : std::nullopt;
        std::vector<std::uint32_t> next;
        if (n <= kMostTable) {
            next.resize(static_cast<std::size_t>(starts));
            ParallelFor(static_cast<std::size_t>((starts + kPiece - 1) / kPiece), [&](std::size_t piece) {
                const std::size_t from = piece * kPiece, size = std::min<std::size_t>(kPiece, static_cast<std::size_t>(starts) - from);
                if (map) {
                    map->Successors(static_cast<std::uint32_t>(from), size, &next[from]);
                    return;
                }
                Dynamics dynamics(memory);
                Generator unused(0);  // sync and async steps draw nothing
                for (std::size_t k = from; k < from + size; ++k) {
                    dynamics.Start(MapStart(k, n, settings.values));
                    next[k] = dynamics.Step(unused) ? Code(dynamics.Now()) : static_cast<std::uint32_t>(k);
                }
            });
        }
        // Starts in chunks, each chunk's runs on every core, their ends gathered in start order.
        std::vector<std::uint64_t> keys(kChunk);
        std::vector<MapEnd> ends;
        std::unordered_map<std::uint64_t, std::size_t> index;
        std::uint64_t last_key = ~std::uint64_t{0};
        std::size_t last_place = 0;
        for (std::uint64_t first = 0; first < starts; first += kChunk) {
            const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, starts - first));
            ParallelFor((count + kPiece - 1) / kPiece, [&](std::size_t piece) {
                const std::size_t from = piece * kPiece, size = std::min(kPiece, count - from);
                if (next.empty()) {
                    map->Run(static_cast<std::uint32_t>(first + from), size, &keys[from]);
                } else {
                    std::vector<std::uint32_t> history;
                    for (std::size_t c = from; c < from + size; ++c)
                        keys[c] = Walk(static_cast<std::uint32_t>(first + c), next.data(), settings.max_steps, history);
                }
            });
            for (std::size_t c = 0; c < count; ++c) {
                const std::uint64_t key = keys[c];
                if (key != last_key) {
                    const auto [place, added] = index.try_emplace(key, ends.size());
                    if (added) {
                        const auto code = static_cast<std::uint32_t>(key & 0xFFFFFFFFu);
                        ends.push_back(MapEnd{MapStart(code, n, settings.values), static_cast<End>((key >> 32) & 3u),
                                              static_cast<std::size_t>(key >> 34), 0, first + c});
                    }
                    last_key = key;
                    last_place = place->second;
                }
                ++ends[last_place].basin;
            }
        }
        std::stable_sort(ends.begin(), ends.end(), [](const MapEnd& a, const MapEnd& b) { return a.basin > b.basin; });
        return ends;
    }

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
        const std::uint64_t key = EndKey(code, end, cycle);
        const auto [place, added] = index.try_emplace(key, ends.size());
        if (added) ends.push_back(MapEnd{MapStart(code, n, settings.values), end, cycle, 0, k});
        ++ends[place->second].basin;
    }
    std::stable_sort(ends.begin(), ends.end(), [](const MapEnd& a, const MapEnd& b) { return a.basin > b.basin; });
    return ends;
}

}  // namespace hopfield
