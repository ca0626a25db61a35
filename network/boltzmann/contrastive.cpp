#include "boltzmann/contrastive.h"

#include <algorithm>

#include "base/exact.h"
#include "base/parallel.h"
#include "base/random.h"
#include "kernels/kernels.h"

namespace hopfield {

double Sigmoid(double x) { return 1.0 / (1.0 + Exp(-x)); }

namespace {

// The patterns a piece of the work takes, their sums side by side for the kernel: enough that
// each stretch of a weight row is read once for many, few enough that two cores share a small set.
constexpr std::size_t kPatternsAPiece = 16;

// The lanes of a stretch: a weight matrix is kept stretch by stretch, each stretch the rows' next
// kStretch values one row after another (the last stretch padded with zeros), so that the rows'
// stretches that a state adds lie together in the cache.
constexpr std::size_t kStretch = 32;

// A matrix of rows x width as stretches.
struct Stretches {
    std::size_t rows = 0, width = 0, count = 0;
    std::vector<double> values;  // count x rows x kStretch
    // Row r of the matrix is at from + r * stride, for r < rows.
    void Fill(const double* from, std::size_t stride, std::size_t rows_, std::size_t width_)
    {
        rows = rows_;
        width = width_;
        count = (width + kStretch - 1) / kStretch;
        values.assign(count * rows * kStretch, 0.0);
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t k = 0; k < width; ++k) values[(k / kStretch * rows + r) * kStretch + k % kStretch] = from[r * stride + k];
    }
};

// The units on in each of count states of size units (0/1, one after another), as lists.
struct OnLists {
    std::vector<std::uint32_t> units;
    std::vector<const std::uint32_t*> lists;
    std::vector<std::size_t> lengths;
    OnLists(const std::uint8_t* states, std::size_t count, std::size_t size) : units(count * size), lists(count), lengths(count)
    {
        for (std::size_t b = 0; b < count; ++b) {
            std::uint32_t* list = units.data() + b * size;
            std::size_t on = 0;
            for (std::size_t i = 0; i < size; ++i)
                if (states[b * size + i]) list[on++] = static_cast<std::uint32_t>(i);
            lists[b] = list;
            lengths[b] = on;
        }
    }
};

// Each of count states' field at every unit of the other side (weights' width), bias plus the
// rows of the units on, each sum in increasing unit order; the sigmoid of each where
// probabilities. A stretch at a time, for every state.
void Fields(const std::uint8_t* states, std::size_t count, const Stretches& weights, const double* bias, double* out, bool probabilities)
{
    const OnLists on(states, count, weights.rows);
    const std::size_t width = weights.width;
    double sums[kPatternsAPiece * kStretch];
    for (std::size_t t = 0; t < weights.count; ++t) {
        const std::size_t first = t * kStretch, lanes = std::min(kStretch, width - first);
        for (std::size_t b = 0; b < count; ++b) {
            std::fill_n(sums + b * kStretch, kStretch, 0.0);
            std::copy_n(bias + first, lanes, sums + b * kStretch);
        }
        AddListedRows(sums, count, weights.values.data() + t * weights.rows * kStretch, kStretch, on.lists.data(), on.lengths.data());
        for (std::size_t b = 0; b < count; ++b) std::copy_n(sums + b * kStretch, lanes, out + b * width + first);
    }
    if (probabilities)
        for (std::size_t k = 0; k < count * width; ++k) out[k] = Sigmoid(out[k]);
}

// A phase's statistics from every pattern's visible state (P x V, 0/1) and hidden probabilities
// (P x H), each pattern weighing 1/P, in pattern order: v_i p_j as the sum of the rows p/P of the
// patterns with v_i on, p_j and v_i alike. The visible units' rows a piece at a time on every core,
// each piece going through the patterns a block at a time: the block's rows stay in the cache
// while every unit of the piece takes those it has on.
void Phase(const Machine& m, const std::vector<std::uint8_t>& visible, std::vector<double>& p, std::size_t count,
           std::vector<double>& pairs)
{
    constexpr std::size_t kUnitsAPiece = 64, kPatternsABlock = 64;
    const std::size_t n = m.Units(), v = m.visible, h = m.hidden;
    const double each = 1.0 / static_cast<double>(count);
    for (double& value : p) value = each * value;
    pairs.assign(n * n, 0.0);
    ParallelFor((v + kUnitsAPiece - 1) / kUnitsAPiece, [&](std::size_t piece) {
        const std::size_t first = piece * kUnitsAPiece, units = std::min(kUnitsAPiece, v - first);
        std::vector<double> sums(units * h, 0.0);
        std::vector<std::uint32_t> listed(units * kPatternsABlock);
        std::vector<const std::uint32_t*> lists(units);
        std::vector<std::size_t> lengths(units), on(units, 0);
        for (std::size_t b = 0; b < units; ++b) lists[b] = listed.data() + b * kPatternsABlock;
        for (std::size_t block = 0; block < count; block += kPatternsABlock) {
            const std::size_t patterns = std::min(kPatternsABlock, count - block);
            std::fill(lengths.begin(), lengths.end(), 0);
            for (std::size_t mu = 0; mu < patterns; ++mu)
                for (std::size_t b = 0; b < units; ++b)
                    if (visible[(block + mu) * v + first + b]) listed[b * kPatternsABlock + lengths[b]++] = static_cast<std::uint32_t>(mu);
            AddListedRows(sums.data(), units, p.data() + block * h, h, lists.data(), lengths.data());
            for (std::size_t b = 0; b < units; ++b) on[b] += lengths[b];
        }
        for (std::size_t b = 0; b < units; ++b) {
            const std::size_t i = first + b;
            std::copy_n(sums.begin() + static_cast<std::ptrdiff_t>(b * h), h, pairs.begin() + static_cast<std::ptrdiff_t>(i * n + v));
            double sum = 0.0;
            for (std::size_t k = 0; k < on[b]; ++k) sum += each;
            pairs[i * n + i] = sum;
        }
    });
    std::vector<std::uint32_t> all(count);
    for (std::size_t mu = 0; mu < count; ++mu) all[mu] = static_cast<std::uint32_t>(mu);
    const std::uint32_t* every = all.data();
    std::vector<double> hidden(h, 0.0);
    AddListedRows(hidden.data(), 1, p.data(), h, &every, &count);
    for (std::size_t j = 0; j < h; ++j) pairs[(v + j) * n + v + j] = hidden[j];
}

}  // namespace

void ContrastiveStatistics(const Machine& m, const std::vector<std::vector<std::uint8_t>>& patterns, int steps, std::uint64_t seed,
                           int epoch, std::vector<double>& clamped, std::vector<double>& free, ContrastiveWork& work)
{
    const std::size_t n = m.Units(), v = m.visible, h = m.hidden, count = patterns.size();
    Stretches to_hidden, to_visible;  // a visible unit's weights to every hidden one, and the other way
    to_hidden.Fill(m.weights.data() + v, n, v, h);
    to_visible.Fill(m.weights.data() + v * n, n, h, v);
    const double* visible_bias = m.biases.data();
    const double* hidden_bias = m.biases.data() + v;
    // Every value of these is written before it is read: kept from epoch to epoch, never cleared.
    work.data.resize(count * v);
    work.ends.resize(count * v);
    work.data_p.resize(count * h);
    work.ends_p.resize(count * h);
    for (std::size_t mu = 0; mu < count; ++mu) std::copy(patterns[mu].begin(), patterns[mu].end(), work.data.begin() + static_cast<std::ptrdiff_t>(mu * v));
    ParallelFor((count + kPatternsAPiece - 1) / kPatternsAPiece, [&](std::size_t piece) {
        const std::size_t first = piece * kPatternsAPiece, block = std::min(kPatternsAPiece, count - first);
        Fields(work.data.data() + first * v, block, to_hidden, hidden_bias, work.data_p.data() + first * h, true);
        std::copy_n(work.data.data() + first * v, block * v, work.ends.data() + first * v);
        std::copy_n(work.data_p.data() + first * h, block * h, work.ends_p.data() + first * h);
        std::vector<Generator> generators;
        for (std::size_t b = 0; b < block; ++b) generators.emplace_back(seed, (static_cast<std::uint64_t>(epoch) << 32) + first + b);
        std::vector<std::uint8_t> hidden(block * h);
        std::vector<double> field(block * v);
        double* p = work.ends_p.data() + first * h;
        std::uint8_t* visible = work.ends.data() + first * v;
        // Each pattern draws its hidden units, then its visible ones, in unit order, step by step.
        for (int step = 0; step < steps; ++step) {
            for (std::size_t b = 0; b < block; ++b)
                for (std::size_t j = 0; j < h; ++j) hidden[b * h + j] = generators[b].Uniform() < p[b * h + j] ? 1 : 0;
            Fields(hidden.data(), block, to_visible, visible_bias, field.data(), false);
            for (std::size_t b = 0; b < block; ++b)
                for (std::size_t i = 0; i < v; ++i) visible[b * v + i] = generators[b].Uniform() < Sigmoid(field[b * v + i]) ? 1 : 0;
            Fields(visible, block, to_hidden, hidden_bias, p, true);
        }
    });
    Phase(m, work.data, work.data_p, count, clamped);
    Phase(m, work.ends, work.ends_p, count, free);
}

}  // namespace hopfield
