// The view of a state that the rules which work on the patterns themselves keep (hebb beyond
// 16 bits, pinv, dense, exp, sequence): its overlap with each pattern, m_mu = xi^mu . s, exact
// integers, kept up to date by the changes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rules/rule.h"

namespace hopfield {

class OverlapState : public RuleState {
public:
    explicit OverlapState(const Stored& stored) : stored_(stored), overlaps_(stored.Count()) {}

    void Start(std::span<const Cell> state) override
    {
        for (std::size_t mu = 0; mu < overlaps_.size(); ++mu) {
            const State& xi = stored_.patterns[mu];
            std::int32_t sum = 0;  // |sum| <= N < 2^32 / 2
            for (std::size_t i = 0; i < xi.size(); ++i) sum += xi[i] * state[i];
            overlaps_[mu] = sum;
        }
    }
    void Change(std::size_t i, int delta) override
    {
        const Cell* xi = Row(i);
        for (std::size_t mu = 0; mu < overlaps_.size(); ++mu) overlaps_[mu] += xi[mu] * delta;
    }

protected:
    // Pattern mu's value at neuron i, for every mu.
    const Cell* Row(std::size_t i) const { return &stored_.by_neuron[i * overlaps_.size()]; }

    const Stored& stored_;
    std::vector<std::int64_t> overlaps_;
};

// The overlaps of a state with every pattern, afresh: what the learned rules' energies sum.
inline std::vector<std::int64_t> OverlapsOf(const Stored& stored, std::span<const Cell> state)
{
    std::vector<std::int64_t> overlaps;
    for (const State& xi : stored.patterns) {
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < stored.neurons; ++i) sum += xi[i] * state[i];
        overlaps.push_back(sum);
    }
    return overlaps;
}


}  // namespace hopfield
