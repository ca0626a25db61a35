// The hebb rule: w_ij = (1/N) sum over mu of xi_i^mu xi_j^mu, i != j. The net input is taken from
// the overlaps, h_i = sum over mu of xi_i^mu m_mu - P s_i, never forming W: in 16 bits with 32-bit
// sums where N < 2^15 and P N < 2^31 (what vector units do eight or sixteen at a time), else in
// 64 bits. With held notes (Settings::sequence), the sequence rule's net input times lambda, fed by
// the state delay steps back, is added (held.h).
#include <algorithm>
#include <cmath>

#include "base/parallel.h"
#include "kernels/kernels.h"
#include "rules/held.h"
#include "experiments/capacity.h"
#include "rules/overlaps.h"
#include "rules/sequence.h"

namespace hopfield {

namespace {

class Hebb : public LearnedRule {
public:
    Hebb(std::shared_ptr<const Stored> stored, const Settings& settings) : stored_(std::move(stored))
    {
        const Stored& s = *stored_;
        const std::size_t n = s.neurons, p = s.Count();
        narrow_ = Fits16(p, n);
        if (narrow_) {
            stride16_ = (p + kBlock - 1) / kBlock * kBlock;
            by_neuron16_.assign(n * stride16_, 0);
            for (std::size_t i = 0; i < n; ++i) std::copy_n(&s.by_neuron[i * p], p, &by_neuron16_[i * stride16_]);
        }
        if (settings.lambda > 0.0) sequence_ = LearnSequence(s.patterns, n);
    }

    std::unique_ptr<RuleState> NewState(const Settings& settings) const override;

    double Energy(std::span<const Cell> state) const override
    {
        // -1/2 (sum over mu of (xi . s)^2 - P sum of s_i^2): the diagonal left out. Exact.
        std::int64_t squares = 0, norm = 0;
        for (std::int64_t m : OverlapsOf(*stored_, state)) squares += m * m;
        for (Cell c : state) norm += c * c;
        return -0.5 * static_cast<double>(squares - static_cast<std::int64_t>(stored_->Count()) * norm);
    }

    void Weights(std::span<double> w) const override
    {
        // Exact sums of integers, so the 16-bit rows' products, a tile of rows at a time on every
        // core, give the same bits.
        const Stored& s = *stored_;
        const std::size_t n = s.neurons, p = s.Count();
        if (narrow_) {
            // For j >= i, a tile's i's are side by side in row j: the lower triangle is written along
            // its rows, then copied to the upper one a square at a time. (Writing w_ij down a column
            // of the upper triangle would touch a cache line N doubles apart each time.)
            RowProducts(by_neuron16_.data(), n, stride16_ / kBlock, [&](std::size_t, std::size_t i, std::size_t j, std::int32_t dot) {
                w[j * n + i] = i == j ? 0.0 : static_cast<double>(dot);
            });
            constexpr std::size_t kSquare = 64;
            const std::size_t squares = (n + kSquare - 1) / kSquare;
            ParallelFor(squares, [&](std::size_t row) {
                for (std::size_t column = row; column < squares; ++column)
                    for (std::size_t i = row * kSquare; i < std::min(n, (row + 1) * kSquare); ++i)
                        for (std::size_t j = std::max(i + 1, column * kSquare); j < std::min(n, (column + 1) * kSquare); ++j)
                            w[i * n + j] = w[j * n + i];
            });
            return;
        }
        ParallelFor(n, [&](std::size_t i) {
            for (std::size_t j = 0; j < n; ++j) {
                std::int64_t sum = 0;
                if (i != j)
                    for (std::size_t mu = 0; mu < p; ++mu) sum += s.by_neuron[i * p + mu] * s.by_neuron[j * p + mu];
                w[i * n + j] = static_cast<double>(sum);
            }
        });
    }

    double WeightScale() const override { return 1.0 / static_cast<double>(stored_->neurons); }

    std::shared_ptr<const Stored> stored_;
    bool narrow_ = false;
    std::size_t stride16_ = 0;               // P rounded up to whole blocks of 16
    std::vector<std::int16_t> by_neuron16_;  // by_neuron in 16 bits, row i at i * stride16_, zero-padded
    SequenceTables sequence_;                // held notes: the sequence rule's tables
};

// The overlaps in 16 bits: |X^T s| <= N < 2^15 at every stage.
class NarrowState : public RuleState {
public:
    NarrowState(const Hebb& hebb, const Settings& settings)
        : hebb_(hebb), patterns_(static_cast<std::int32_t>(hebb.stored_->Count())), blocks_(hebb.stride16_ / kBlock),
          overlaps16_(hebb.stride16_), held_(*hebb.stored_, hebb.sequence_, settings)
    {
    }

    void Start(std::span<const Cell> state) override
    {
        // X^T s, a row of X for each neuron that is not 0.
        std::fill(overlaps16_.begin(), overlaps16_.end(), std::int16_t{0});
        for (std::size_t i = 0; i < state.size(); ++i)
            if (state[i] != 0) AddScaled16(overlaps16_.data(), Row(i), state[i], blocks_);
        held_.Start(state);
    }
    void Change(std::size_t i, int delta) override { AddScaled16(overlaps16_.data(), Row(i), static_cast<std::int16_t>(delta), blocks_); }
    int Sign(std::size_t i, Cell s) override { return held_.Sign(i, Sum(i, s)); }
    double NetInput(std::size_t i, Cell s) override { return held_.NetInput(i, Sum(i, s)); }
    double Energy(std::span<const Cell> state) override { return hebb_.Energy(state); }
    void Stepped(std::span<const Cell> state) override { held_.Stepped(state); }

    // Every net input in one pass over the patterns, the same integers Sign sums one by one, and
    // the few neurons they change found by the kernel that finds them in capacity's runs.
    std::optional<bool> SyncStep(State& now, Tie tie, Cell off) override
    {
        if (held_.On()) return std::nullopt;
        const std::size_t n = now.size();
        net16_.resize(n);
        changes_.resize(n);
        Products16(hebb_.by_neuron16_.data(), n, overlaps16_.data(), blocks_, net16_.data());
        for (std::size_t i = 0; i < n; ++i) net16_[i] -= patterns_ * now[i];
        const std::size_t count = Changes(net16_.data(), now.data(), n, off, tie == Tie::keep, tie == Tie::on ? kOn : off, changes_.data());
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = changes_[k];
            const Cell value = Decide(SignOf(net16_[i]), now[i], tie, off);
            const int delta = value - now[i];
            now[i] = value;
            Change(i, delta);
        }
        return count > 0;
    }

private:
    const std::int16_t* Row(std::size_t i) const { return &hebb_.by_neuron16_[i * hebb_.stride16_]; }
    // sum over j != i of w_ij s_j = sum over mu of xi_i (xi . s - xi_i s_i)
    std::int32_t Sum(std::size_t i, Cell s) const { return -patterns_ * s + Dot16(Row(i), overlaps16_.data(), blocks_); }

    const Hebb& hebb_;
    std::int32_t patterns_;
    std::size_t blocks_;
    std::vector<std::int16_t> overlaps16_;
    std::vector<std::int32_t> net16_;     // a sync step's net inputs,
    std::vector<std::uint32_t> changes_;  // and the neurons that they change
    HeldNotes held_;
};

// The overlaps in 64 bits, for memories past 16 bits.
class WideState : public OverlapState {
public:
    WideState(const Hebb& hebb, const Settings& settings)
        : OverlapState(*hebb.stored_), hebb_(hebb), held_(*hebb.stored_, hebb.sequence_, settings)
    {
    }

    void Start(std::span<const Cell> state) override
    {
        OverlapState::Start(state);
        held_.Start(state);
    }
    int Sign(std::size_t i, Cell s) override { return held_.Sign(i, Sum(i, s)); }
    double NetInput(std::size_t i, Cell s) override { return held_.NetInput(i, Sum(i, s)); }
    double Energy(std::span<const Cell> state) override { return hebb_.Energy(state); }
    void Stepped(std::span<const Cell> state) override { held_.Stepped(state); }

private:
    std::int64_t Sum(std::size_t i, Cell s) const
    {
        const Cell* xi = Row(i);
        std::int64_t h = -static_cast<std::int64_t>(overlaps_.size()) * s;
        for (std::size_t mu = 0; mu < overlaps_.size(); ++mu) h += xi[mu] * overlaps_[mu];
        return h;
    }

    const Hebb& hebb_;
    HeldNotes held_;
};

std::unique_ptr<RuleState> Hebb::NewState(const Settings& settings) const
{
    if (narrow_) return std::make_unique<NarrowState>(*this, settings);
    return std::make_unique<WideState>(*this, settings);
}

std::shared_ptr<const LearnedRule> Learn(const std::shared_ptr<const Stored>& stored, const Settings& settings, const Learning&)
{
    return std::make_shared<const Hebb>(stored, settings);
}

double KeptBytes(const Settings& settings, double p, double n)
{
    double bytes = 0.0;
    if (Fits16(static_cast<std::size_t>(p), static_cast<std::size_t>(n))) bytes += 2.0 * n * std::ceil(p / static_cast<double>(kBlock)) * static_cast<double>(kBlock);
    if (settings.lambda > 0.0) bytes += n * p + 4.0 * n + (settings.delay + 1.0) * n;  // held notes
    return bytes;
}

double NoBytes(const Settings&, double, double) { return 0.0; }
std::string NoCheck(const Settings&, std::size_t, std::size_t) { return {}; }

}  // namespace

extern const RuleEntry kHebbRule = {Rule::hebb, "hebb", nullptr, /*weights*/ true, /*energy*/ true, /*noise*/ true, /*phase*/ true,
                                    /*sparse*/ true, Learn, KeptBytes, NoBytes, NoCheck,
                                    /*exact_patterns*/ nullptr, /*exact_law*/ nullptr, OneStepStable};

}  // namespace hopfield
