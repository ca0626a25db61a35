// Held notes (Sompolinsky and Kanter, 1986; Kleinfeld, 1986), hebb's run with Settings::sequence:
// hebb's net input and, beside it, lambda times the sequence rule's fed by the state delay steps
// back. Hebb's term holds the state where it is; the delayed term pushes towards the pattern after
// the one the state was delay steps ago. While the state has not stood in a pattern for delay
// steps the two agree and the pattern is held; once it has, the push wins where lambda is above 1,
// and the state moves on to the next. Without held notes each call is hebb's alone.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "rules/overlaps.h"
#include "rules/sequence.h"

namespace hopfield {

class HeldNotes {
public:
    HeldNotes(const Stored& stored, const SequenceTables& tables, const Settings& settings)
        : stored_(stored), tables_(tables), on_(settings.lambda > 0.0)
    {
        if (!on_) return;
        lambda_units_ = std::llround(settings.lambda * 1e6);
        past_.assign(static_cast<std::size_t>(settings.delay) + 1, State(stored.neurons));
        delayed_overlaps_.resize(stored.Count());
    }

    bool On() const { return on_; }
    // The start stands for the states before it.
    void Start(std::span<const Cell> state)
    {
        if (!on_) return;
        for (State& past : past_) std::copy(state.begin(), state.end(), past.begin());
        oldest_ = 0;
        LookBack();
    }
    // After a step: the oldest state gives way to the newest, and the next oldest is then delay
    // steps back.
    void Stepped(std::span<const Cell> state)
    {
        if (!on_) return;
        std::copy(state.begin(), state.end(), past_[oldest_].begin());
        oldest_ = (oldest_ + 1) % past_.size();
        LookBack();
    }
    // The sign of hebb + lambda sequence, in integers: 10^6 |hebb| < 2^52 and lambda 10^6
    // |sequence| < 2^62 for lambda up to 1000, so that a tie is a tie.
    int Sign(std::size_t i, std::int64_t hebb) const
    {
        if (!on_) return SignOf(hebb);
        return SignOf(1000000 * hebb + lambda_units_ * Delayed(i));
    }
    // The net input on the scale of 1/N: hebb's sum over N, and lambda times the delayed term's.
    double NetInput(std::size_t i, std::int64_t hebb) const
    {
        const double held = on_ ? static_cast<double>(lambda_units_) / 1e6 * static_cast<double>(Delayed(i)) : 0.0;
        return (static_cast<double>(hebb) + held) / static_cast<double>(stored_.neurons);
    }

private:
    std::int64_t Delayed(std::size_t i) const { return SequenceNetInput(tables_, i, delayed_overlaps_, past_[oldest_][i]); }
    // The overlaps of the state the next step looks back to.
    void LookBack()
    {
        const State& delayed = past_[oldest_];
        for (std::size_t mu = 0; mu < delayed_overlaps_.size(); ++mu) {
            const State& xi = stored_.patterns[mu];
            std::int64_t sum = 0;
            for (std::size_t i = 0; i < xi.size(); ++i) sum += xi[i] * delayed[i];
            delayed_overlaps_[mu] = sum;
        }
    }

    const Stored& stored_;
    const SequenceTables& tables_;
    bool on_;
    std::int64_t lambda_units_ = 0;  // lambda in millionths
    std::vector<State> past_;        // the states from delay steps back to now
    std::size_t oldest_ = 0;         // past_[oldest_] is the state delay steps back
    std::vector<std::int64_t> delayed_overlaps_;
};

}  // namespace hopfield
