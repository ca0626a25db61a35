// The capacity experiment's runs of hebb memories, the rule that its trials learn most often: each
// run ends where Recall ends and in the same state, with less work. Shared by capacity.cpp and
// byte_trial.cpp; not part of the API.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "base/parallel.h"
#include "experiments/capacity.h"
#include "kernels/kernels.h"
#include "rules/transform.h"

namespace hopfield {


// A number for each neuron, from its index alone (splitmix64's finaliser), for a state's fingerprint.
inline std::uint64_t Scramble(std::uint64_t i)
{
    std::uint64_t z = i * 0x9E3779B97F4A7C15ull + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The states a run has been in, to tell when it comes back to one: each state's fingerprint (the
// sum of Scramble(i) s_i, which the run keeps as neurons change) and the state itself, to confirm
// a fingerprint that matches.
class Visited {
public:
    explicit Visited(std::size_t n) : keys_(n)
    {
        for (std::size_t i = 0; i < n; ++i) keys_[i] = Scramble(i);
    }
    // The fingerprint of state s, and what it gains as neuron i moves by delta.
    std::uint64_t Print(std::span<const Cell> s) const
    {
        std::uint64_t print = 0;
        for (std::size_t i = 0; i < s.size(); ++i) print += Move(i, s[i]);
        return print;
    }
    std::uint64_t Move(std::size_t i, std::int64_t delta) const { return keys_[i] * static_cast<std::uint64_t>(delta); }
    // A run's first state.
    void Start(std::span<const Cell> s, std::uint64_t print)
    {
        states_.assign(s.begin(), s.end());
        prints_.assign(1, print);
    }
    // Whether the run has been in state s (fingerprint print) before; if not, s is added.
    bool Seen(std::span<const Cell> s, std::uint64_t print)
    {
        for (auto k = std::find(prints_.begin(), prints_.end(), print); k != prints_.end(); k = std::find(k + 1, prints_.end(), print))
            if (std::equal(s.begin(), s.end(), states_.begin() + (k - prints_.begin()) * static_cast<std::ptrdiff_t>(s.size())))
                return true;
        states_.insert(states_.end(), s.begin(), s.end());
        prints_.push_back(print);
        return false;
    }

private:
    std::vector<std::uint64_t> keys_;  // a fixed random number for each neuron
    std::vector<Cell> states_;         // the states so far, one after another
    std::vector<std::uint64_t> prints_;
};

// Generator::Shuffle's orders of 0..n-1, from the same draws (pcg-cpp's bounded draws: a draw below
// 2^32 mod b is drawn again, the rest taken mod b), with its divisions by the bounds n, n - 1, ..., 2
// done as multiplications: the bounds are the same at every step of every run, so each one's
// threshold and reciprocal are computed once (Lemire's exact remainder by a 64-bit reciprocal).
class Orders {
public:
    explicit Orders(std::size_t n) : thresholds_(n), reciprocals_(n)
    {
        for (std::size_t k = 0; k + 1 < n; ++k) {
            const auto bound = static_cast<std::uint32_t>(n - k);
            thresholds_[k] = (0u - bound) % bound;
            reciprocals_[k] = ~std::uint64_t{0} / bound + 1;
        }
    }
    void Shuffle(Generator& generator, std::span<std::uint32_t> order) const
    {
        std::iota(order.begin(), order.end(), 0u);
        for (std::size_t k = 0; k + 1 < order.size(); ++k) {
            const auto bound = static_cast<std::uint32_t>(order.size() - k);
            std::uint32_t r = generator.Next();
            while (r < thresholds_[k]) r = generator.Next();
            std::swap(order[k], order[k + Remainder(r, reciprocals_[k], bound)]);
        }
    }

private:
    // r mod bound: the high 64 bits of (reciprocal r mod 2^64) times bound, in 64-bit pieces.
    static std::size_t Remainder(std::uint32_t r, std::uint64_t reciprocal, std::uint32_t bound)
    {
        const std::uint64_t low = reciprocal * r;
        return static_cast<std::size_t>(((low >> 32) * bound + (((low & 0xFFFFFFFFu) * bound) >> 32)) >> 32);
    }
    std::vector<std::uint32_t> thresholds_;
    std::vector<std::uint64_t> reciprocals_;
};

// The runs of a capacity trial of a hebb memory, each ending where Recall ends and in the same
// state, with less work: what a Memory and Recall do for any rule, here for the one rule that
// every trial of the experiment learns most often.
//
// The overlaps m = X^T s (X: the patterns, N by P) give the net inputs h = X m - P s. A sync
// step, once a run is under way, changes only a few neurons, and then h changes by the weight
// columns of those neurons alone: N additions each, in place of the N P of X m. The columns are
// computed when first needed (W is symmetric, so half of each comes from the columns already
// there) and kept for the trial's later runs. Every number is an integer below 2^31, so the net
// inputs, and with them every decision, are exactly those of the memory's own dynamics.
//
// An async or random sweep decides the neurons one at a time, each with the overlaps as they are
// at its turn. The products X m are taken for every neuron at once at some base overlaps b, in
// one pass over X; as neurons change, m moves away from b, and since a neuron's pattern row holds
// only -1 and +1, its net input has moved by at most |m - b| (the sum of the overlaps' moves).
// A neuron whose net input at the base is further from 0 than that keeps its sign, and its
// decision is known without a product of its own; only the few near 0 are computed afresh, and
// once those grow many the base moves up to m. A bit for each neuron marks those that may change
// (a sign against its value, or near 0, by a margin a little above the move), so that a sweep
// visits only those. Every decision is the exact one all the same.
//
// Past the capacity the runs wander: most neurons come near 0 and many change in every sweep, and
// the products cost N P per sweep. Once a trial has spent on them what the whole W costs (N^2 P / 2,
// computed in one pass), the rest of its async runs keep every net input exact by columns instead,
// N additions for each change.
class HebbRuns {
public:
    // Whether these settings and sizes can be run here: hebb, any update order, 16-bit weights
    // and overlaps, 32-bit net inputs.
    static bool Fits(const Settings& settings, std::size_t patterns, std::size_t neurons)
    {
        // hebb's own weights only: clipped or diluted ones run as the memory runs them.
        return settings.rule == Rule::hebb && !Transformed(settings) && Fits16(patterns, neurons) && patterns < 32768;  // and the Gram matrix's overlaps
    }

    HebbRuns(const std::vector<State>& patterns, std::size_t neurons, const Settings& settings)
        : n_(neurons), p_(patterns.size()), blocks_p_((p_ + kBlock - 1) / kBlock),
          blocks_n_((n_ + kBlock - 1) / kBlock), settings_(settings),
          off_(OffValue(settings.values)), decide_(settings.tie, off_), x_(n_ * blocks_p_ * kBlock, 0),
          m_(blocks_p_ * kBlock), h_(blocks_n_ * kBlock, 0), s_(n_), changed_(n_), visited_(n_), base_(m_.size()),
          order_(n_), orders_(settings.update == Update::random ? n_ : 0)
    {
        const std::size_t stride = blocks_p_ * kBlock;
        for (std::size_t mu = 0; mu < p_; ++mu)
            for (std::size_t i = 0; i < n_; ++i) x_[i * stride + mu] = patterns[mu][i];
    }

    // Whether no neuron of pattern mu (in the memory's values) would change. Call it for every
    // pattern in turn before Recall: its overlaps are kept, for the runs that start near it.
    bool IsFixedPoint(std::size_t mu, std::span<const Cell> state)
    {
        Start(state);
        if (gram_.empty()) gram_.resize(p_ * m_.size());
        std::copy(m_.begin(), m_.end(), gram_.begin() + static_cast<std::ptrdiff_t>(mu * m_.size()));
        // In pieces, so that an unstable pattern is found out early.
        constexpr std::size_t kPiece = 64;
        products_.resize(kPiece);
        for (std::size_t first = 0; first < n_; first += kPiece) {
            const std::size_t rows = std::min(kPiece, n_ - first);
            Products16(Row(first), rows, m_.data(), blocks_p_, products_.data());
            for (std::size_t i = first; i < first + rows; ++i) {
                const std::int32_t h = products_[i - first] - static_cast<std::int32_t>(p_) * s_[i];
                if (decide_(h, s_[i]) != s_[i]) return false;
            }
        }
        return true;
    }

    // The state that Recall ends in from start, a state near pattern mu (in the memory's values),
    // drawing from generator what Recall draws (a random order for each step of random updates).
    const State& Recall(std::size_t mu, std::span<const Cell> pattern, std::span<const Cell> start, Generator& generator)
    {
        // m from the pattern's overlaps, less the rows of the cells that differ.
        stale_ = false;
        std::copy(start.begin(), start.end(), s_.begin());
        std::copy_n(gram_.begin() + static_cast<std::ptrdiff_t>(mu * m_.size()), m_.size(), m_.begin());
        for (std::size_t i = 0; i < n_; ++i)
            if (start[i] != pattern[i]) AddScaled16(m_.data(), Row(i), static_cast<std::int16_t>(start[i] - pattern[i]), blocks_p_);
        const bool sync = settings_.update == Update::sync, random = settings_.update == Update::random;
        if (sync || whole_) NetInputs();
        else Rebase();
        print_ = visited_.Print(s_);
        visited_.Start(s_, print_);
        for (int step = 0; step < settings_.max_steps && !StopRequested(); ++step) {
            if (random) orders_.Shuffle(generator, order_);
            if (!sync && !whole_ && n_ <= kMostColumnNeurons && spent_ >= n_ * n_ / 2) {
                AllColumns();
                NetInputs();
            }
            if (!(sync ? SyncStep() : whole_ ? ColumnStep(random) : AsyncStep(random))) break;
            if (random) continue;  // a state seen before is no cycle where the order is drawn anew
            if (visited_.Seen(s_, print_)) break;
        }
        return s_;
    }

private:
    // A step whose changes lack more columns than this recomputes every net input instead: one
    // column costs as much as that.
    static constexpr std::size_t kNewColumns = 1;
    // The columns are N^2 16-bit numbers; beyond this many neurons they are not kept.
    static constexpr std::size_t kMostColumnNeurons = 4096;

    const std::int16_t* Row(std::size_t i) const { return &x_[i * blocks_p_ * kBlock]; }
    std::int32_t NetInput(std::size_t i) const
    {
        return Dot16(Row(i), m_.data(), blocks_p_) - static_cast<std::int32_t>(p_) * s_[i];
    }
    void Start(std::span<const Cell> state)
    {
        stale_ = false;
        std::copy(state.begin(), state.end(), s_.begin());
        std::fill(m_.begin(), m_.end(), std::int16_t{0});
        for (std::size_t i = 0; i < n_; ++i)
            if (s_[i] != 0) AddScaled16(m_.data(), Row(i), s_[i], blocks_p_);
    }
    void NetInputs()
    {
        if (stale_) {  // m from s afresh: as much work as the net inputs themselves
            std::fill(m_.begin(), m_.end(), std::int16_t{0});
            for (std::size_t i = 0; i < n_; ++i)
                if (s_[i] != 0) AddScaled16(m_.data(), Row(i), s_[i], blocks_p_);
            stale_ = false;
        }
        Products16(x_.data(), n_, m_.data(), blocks_p_, h_.data());
        for (std::size_t i = 0; i < n_; ++i) h_[i] -= static_cast<std::int32_t>(p_) * s_[i];
    }
    // Neuron i takes value v: its overlaps follow, unless they are left stale; returns the change.
    std::int16_t Set(std::size_t i, Cell v, bool overlaps = true)
    {
        const auto delta = static_cast<std::int16_t>(v - s_[i]);
        s_[i] = v;
        print_ += visited_.Move(i, delta);
        if (overlaps && !stale_) AddScaled16(m_.data(), Row(i), delta, blocks_p_);
        return delta;
    }
    const std::int16_t* Column(std::size_t j)
    {
        const std::size_t stride = blocks_n_ * kBlock;
        if (columns_.empty()) {
            columns_.assign(n_ * stride, 0);
            known_.assign(n_, 0);
        }
        std::int16_t* column = &columns_[j * stride];
        if (!known_[j]) {
            for (std::size_t i = 0; i < n_; ++i)
                column[i] = known_[i] ? columns_[i * stride + j] : static_cast<std::int16_t>(Dot16(Row(i), Row(j), blocks_p_));
            column[j] = 0;
            known_[j] = 1;
        }
        return column;
    }
    bool SyncStep()
    {
        // Every neuron's decision at once, then the few that differ.
        const std::size_t changed = Changes(h_.data(), s_.data(), n_, off_, settings_.tie == Tie::keep,
                                            settings_.tie == Tie::on ? Cell{1} : off_, changed_.data());
        if (changed == 0) return false;
        changes_.clear();
        for (std::size_t k = 0; k < changed; ++k) {
            const std::uint32_t i = changed_[k];
            changes_.push_back({i, decide_(h_[i], s_[i])});
        }
        // Columns are worth computing once the trial has spent on recomputed net inputs what all
        // of them would have cost (about N / 2 recomputations, the other half coming from symmetry).
        std::size_t unknown = 0;
        if (n_ > kMostColumnNeurons) unknown = changes_.size() + kNewColumns;
        else if (recomputed_ < n_ / 2)
            for (std::size_t k = 0; k < changes_.size() && unknown <= kNewColumns; ++k)
                unknown += known_.empty() || !known_[changes_[k].neuron];
        if (unknown <= kNewColumns) {
            // h follows by columns; m is not needed until the next recomputation, which rebuilds it.
            stale_ = true;
            for (std::size_t k = 0; k < changes_.size(); k += kColumns) {
                const std::size_t count = std::min(kColumns, changes_.size() - k);
                const std::int16_t* columns[kColumns];
                std::int16_t deltas[kColumns];
                for (std::size_t c = 0; c < count; ++c) {
                    columns[c] = Column(changes_[k + c].neuron);
                    deltas[c] = Set(changes_[k + c].neuron, changes_[k + c].value, false);
                }
                AddColumns32(h_.data(), columns, deltas, count, blocks_n_);
            }
        } else {
            for (const Change& change : changes_) Set(change.neuron, change.value);
            NetInputs();
            ++recomputed_;
        }
        return true;
    }
    // The products at the base overlaps, for every neuron, with the base moved up to m.
    void Rebase()
    {
        Products16(x_.data(), n_, m_.data(), blocks_p_, h_.data());
        std::copy(m_.begin(), m_.end(), base_.begin());
        moved_ = 0;
        fresh_ = 0;
        Mark();
    }
    // The neurons that may change until m has moved a few neurons' rows further.
    void Mark()
    {
        margin_ = moved_ + 2 * static_cast<std::int32_t>(p_);
        unsettled_.resize((n_ + 63) / 64);
        Unsettled(h_.data(), s_.data(), n_, static_cast<std::int32_t>(p_), margin_, off_, unsettled_.data());
    }
    bool IsUnsettled(std::size_t i) const { return (unsettled_[i / 64] >> (i % 64)) & 1u; }
    // How far m has moved from the base: the sum of |m - b| over the patterns.
    void Moved()
    {
        std::int32_t moved = 0;
        for (std::size_t mu = 0; mu < p_; ++mu) moved += std::abs(static_cast<std::int32_t>(m_[mu]) - base_[mu]);
        moved_ = moved;
    }
    // Neuron i's value now, from its product at the base where that settles its sign.
    Cell AsyncDecision(std::size_t i)
    {
        const std::int32_t at_base = h_[i] - static_cast<std::int32_t>(p_) * s_[i];
        if (at_base > moved_ || at_base < -moved_ || moved_ == 0) return decide_(at_base, s_[i]);
        // Past a quarter of the neurons computed one by one, one pass over X for all is cheaper.
        ++spent_;
        if (++fresh_ <= n_ / 4) return decide_(NetInput(i), s_[i]);
        spent_ += n_;
        Rebase();  // marks every neuron afresh: i's bit, and those after it, hold for the base
        return decide_(h_[i] - static_cast<std::int32_t>(p_) * s_[i], s_[i]);
    }
    // Every column of W at once, N^2 P / 2 multiply-adds, for a trial whose async runs wander.
    void AllColumns()
    {
        const std::size_t stride = blocks_n_ * kBlock;
        columns_.assign(n_ * stride, 0);
        known_.assign(n_, 1);
        products_.resize(n_);
        for (std::size_t j = 1; j < n_; ++j) {  // w_ij for i < j
            Products16(x_.data(), j, Row(j), blocks_p_, products_.data());
            for (std::size_t i = 0; i < j; ++i) columns_[j * stride + i] = static_cast<std::int16_t>(products_[i]);
        }
        // w_ji = w_ij, copied in tiles small enough that columns a power of two apart stay in the cache.
        constexpr std::size_t kTile = 16;
        for (std::size_t ib = 0; ib < n_; ib += kTile)
            for (std::size_t jb = ib; jb < n_; jb += kTile)
                for (std::size_t i = ib; i < std::min(ib + kTile, n_); ++i)
                    for (std::size_t j = std::max(jb, i + 1); j < std::min(jb + kTile, n_); ++j)
                        columns_[i * stride + j] = columns_[j * stride + i];
        whole_ = true;
    }
    // One async or random sweep on exact net inputs, each change added to them by its column.
    bool ColumnStep(bool random)
    {
        stale_ = true;  // m is not needed until the next run, which sets it afresh
        const auto change = [&](std::size_t i, Cell v) {
            const std::int16_t* column = Column(i);
            const std::int16_t delta = Set(i, v, false);
            AddColumns32(h_.data(), &column, &delta, 1, blocks_n_);
        };
        const Cell tied = settings_.tie == Tie::on ? Cell{1} : off_;
        bool changed = false;
        if (random) {
            for (std::size_t k = 0; k < n_; ++k) {
                const std::size_t i = order_[k];
                const Cell v = decide_(h_[i], s_[i]);
                if (v != s_[i]) {
                    change(i, v);
                    changed = true;
                }
            }
            return changed;
        }
        // The next neuron that changes, from the net inputs as they are after the last change.
        for (std::size_t i = 0; i < n_; ++i) {
            i += FirstChange(&h_[i], &s_[i], n_ - i, off_, settings_.tie == Tie::keep, tied);
            if (i == n_) break;
            change(i, decide_(h_[i], s_[i]));
            changed = true;
        }
        return changed;
    }
    // Neuron i's turn: whether it changed.
    bool Turn(std::size_t i)
    {
        const Cell v = AsyncDecision(i);
        if (v == s_[i]) return false;
        Set(i, v);
        Moved();
        if (moved_ > margin_) Mark();
        return true;
    }
    // One async sweep in neuron order, or a random one in order_, over the unsettled neurons only
    // (their bits change as the sweep goes).
    bool AsyncStep(bool random)
    {
        bool changed = false;
        if (random) {
            for (std::size_t k = 0; k < n_; ++k)
                if (IsUnsettled(order_[k])) changed |= Turn(order_[k]);
            return changed;
        }
        for (std::size_t i = 0; i < n_;) {
            const std::uint64_t ahead = unsettled_[i / 64] >> (i % 64);
            if (ahead == 0) {
                i = (i / 64 + 1) * 64;
                continue;
            }
            i += static_cast<std::size_t>(std::countr_zero(ahead));
            if (i >= n_) break;
            changed |= Turn(i);
            ++i;
        }
        return changed;
    }

    struct Change {
        std::uint32_t neuron;
        Cell value;
    };
    std::size_t n_, p_, blocks_p_, blocks_n_;
    const Settings& settings_;
    Cell off_;
    TieRule decide_;                     // the tie rule
    std::vector<std::int16_t> x_;        // pattern mu's value at neuron i at i * 16 blocks_p_ + mu
    std::vector<std::int16_t> m_;        // the overlaps X^T s, zero-padded
    std::vector<std::int16_t> gram_;     // pattern mu's overlaps at mu * m_.size()
    std::vector<std::int32_t> h_;        // sync: the net inputs, zero-padded; async: X b, the products at the base
    State s_;
    std::vector<std::uint32_t> changed_;  // a sync step's changing neurons
    Visited visited_;                    // the run's states so far
    std::uint64_t print_ = 0;            // the state's fingerprint (Visited), kept as s_ changes
    bool stale_ = false;                 // m_ lags behind s_ (sync steps by columns)
    std::size_t recomputed_ = 0;         // how many times every net input was recomputed
    std::vector<std::int16_t> columns_;  // column j of W (zero diagonal) at j * 16 blocks_n_, once known
    std::vector<std::uint8_t> known_;
    std::vector<std::int32_t> products_;
    std::vector<Change> changes_;
    std::vector<std::int16_t> base_;     // async: the overlaps b that h_ was computed at
    std::int32_t moved_ = 0;             // async: the sum of |m - b|, the most any net input has moved since
    std::size_t fresh_ = 0;              // async: net inputs computed one by one since the base
    std::size_t spent_ = 0;              // async: the trial's products so far, in rows of X
    bool whole_ = false;                 // async: every column known, net inputs kept by columns
    std::int32_t margin_ = 0;            // async: how far m may move from b before unsettled_ is marked again
    std::vector<std::uint64_t> unsettled_;  // async: bit i set where neuron i may change
    std::vector<std::uint32_t> order_;   // random: this step's order
    Orders orders_;                      // random: how the orders are drawn
};

using Trial = CapacityTrial;

// Whether a trial of these settings runs on W learned as bytes (ByteSyncTrial): sync hebb memories
// from UseByteWeightsFrom's size up to 16,384 neurons and 8,192 patterns.
bool FitsBytes(const Settings& settings, std::size_t patterns, std::size_t neurons);
// A sync trial of p patterns of n neurons on W as bytes, its patterns and starts drawn from generator
// as every trial draws them, flips cells flipped in each start.
CapacityTrial ByteSyncTrial(std::size_t p, std::size_t n, const Settings& settings, std::size_t flips, Generator& generator);

}  // namespace hopfield
