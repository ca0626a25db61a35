// Held notes: hebb's net input and, beside it, lambda times the sequence rule's fed by the state
// delay steps back. Hebb's term holds the state where it is; the delayed term pushes towards the
// pattern after the one the state was delay steps ago. While the state has not stood in a pattern
// for delay steps the two agree and the pattern is held; once it has, the push wins where lambda
// is above 1, and the state moves on to the next.
#include "memory/memory.h"

#include "rules/sequence.h"

namespace hopfield {

// The sign of hebb + lambda sequence, in integers: 10^6 |hebb| < 2^52 and lambda 10^6 |sequence|
// < 2^62 for lambda up to 1000, so that a tie is a tie.
int Dynamics::HeldSign(std::size_t i, std::int64_t hebb) const
{
    const std::int64_t sequence = SequenceNetInput(memory_.store_->sequence, i, delayed_overlaps_, past_[oldest_][i]);
    const std::int64_t h = 1000000 * hebb + lambda_units_ * sequence;
    return (h > 0) - (h < 0);
}

void Dynamics::Delay()
{
    if (!held_) return;
    const State& delayed = past_[oldest_];
    for (std::size_t mu = 0; mu < patterns_; ++mu) {
        const State& xi = memory_.store_->patterns[mu];
        std::int64_t sum = 0;
        for (std::size_t i = 0; i < xi.size(); ++i) sum += xi[i] * delayed[i];
        delayed_overlaps_[mu] = sum;
    }
}

void Dynamics::Remember()
{
    if (!held_) return;
    // The oldest gives way to the newest: the next oldest is then delay steps back.
    past_[oldest_] = state_;
    oldest_ = (oldest_ + 1) % past_.size();
}

}  // namespace hopfield
