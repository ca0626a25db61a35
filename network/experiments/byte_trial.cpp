// The capacity experiment's sync trials of hebb memories too large for 16-bit columns, on W learned
// as bytes (kernels/byte_weights.h).
#include <algorithm>
#include <cmath>

#include "experiments/hebb_runs.h"
#include "kernels/byte_weights.h"

namespace hopfield {

// Sync trials of a memory of at least this many neurons (and at most kMostByteNeurons) run on W
// learned as bytes; below it, HebbRuns keeps 16-bit columns as runs need them.
namespace {

std::size_t byte_weights_from = 4097;
constexpr std::size_t kMostByteNeurons = 16384;  // W as bytes: 256 MB; neurons fit 16 bits
constexpr std::size_t kMostBytePatterns = 8192;  // where few weights lie beyond a byte

}  // namespace

bool FitsBytes(const Settings& settings, std::size_t patterns, std::size_t neurons)
{
    return settings.update == Update::sync && HebbRuns::Fits(settings, patterns, neurons) && neurons >= byte_weights_from &&
           neurons <= kMostByteNeurons && patterns <= kMostBytePatterns;
}

namespace {

// out[b * out_stride + r] = row r of x . v_b, for r < rows and b < count (rows and the v_b, one
// after another, of blocks blocks): x a tile of rows at a time, kept in the cache for all the v_b,
// so that x is read from memory once, not count times.
void BlockProducts(const std::int16_t* x, std::size_t rows, std::size_t blocks, const std::int16_t* v, std::size_t count,
                   std::int32_t* out, std::size_t out_stride)
{
    const std::size_t stride = blocks * kBlock, tile = std::max<std::size_t>(1, (std::size_t{256} << 10) / (stride * 2));
    for (std::size_t first = 0; first < rows; first += tile)
        for (std::size_t b = 0; b < count; ++b)
            Products16(x + first * stride, std::min(tile, rows - first), v + b * stride, blocks, out + b * out_stride + first);
}

}  // namespace

// A sync trial of a memory too large for HebbRuns's 16-bit columns (which past 4,096 neurons
// recomputes every net input at every step: N P multiply-adds, all of X read from memory, for
// each step of each run). Here W is learned once, as bytes (ByteWeights: N^2 P / 2 multiply-adds,
// a tile of X at a time, on every core), and a step adds to the net inputs the columns of the
// neurons that changed: N additions each, a few hundred changes a step where runs wander. The
// first net inputs of a run, and those of its pattern for the stability count, are products X m
// taken for a block of probes together, each tile of X read once for the block; the blocks run
// on every core. Every number is an integer, so every decision is exactly Recall's.
CapacityTrial ByteSyncTrial(std::size_t p, std::size_t n, const Settings& settings, std::size_t flips, Generator& generator)
{
    const std::size_t blocks_p = (p + kBlock - 1) / kBlock, stride_p = blocks_p * kBlock;
    const std::size_t blocks_n = (n + kBlock - 1) / kBlock, stride_n = blocks_n * kBlock;
    const Cell off = OffValue(settings.values);
    const bool keep = settings.tie == Tie::keep;
    const Cell tied = settings.tie == Tie::on ? Cell{1} : off;
    // X by rows (neuron i's values in the patterns, -1 and 1), drawn as RunTrial draws them, then
    // by columns (pattern mu's).
    std::vector<std::int16_t> x(n * stride_p, 0);
    for (std::size_t mu = 0; mu < p; ++mu) {
        const State pattern = generator.Pattern(n);
        for (std::size_t i = 0; i < n; ++i) x[i * stride_p + mu] = pattern[i];
    }
    std::vector<std::int16_t> xt(p * stride_n, 0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t mu = 0; mu < p; ++mu) xt[mu * stride_n + i] = x[i * stride_p + mu];
    // The starts' flipped cells, drawn in pattern order as runs one after another draw them: start
    // mu's are flipped[mu * flips ...], neurons below 2^16.
    std::vector<std::uint16_t> flipped(p * flips);
    for (std::size_t mu = 0; mu < p; ++mu) {
        const std::vector<std::uint32_t> chosen = generator.Choose(flips, n);
        std::copy(chosen.begin(), chosen.end(), flipped.begin() + static_cast<std::ptrdiff_t>(mu * flips));
    }
    const auto value = [&](std::size_t i, std::size_t mu) { return x[i * stride_p + mu] > 0 ? Cell{1} : off; };

    // Each pattern's overlaps, in the memory's values, with every pattern: the Gram matrix X^T X
    // for -1 and 1; for 0 and 1, (X^T X + X's column sums) / 2.
    std::vector<std::int16_t> gram(p * stride_p, 0);
    RowProducts(xt.data(), p, blocks_n, [&](std::size_t, std::size_t mu, std::size_t nu, std::int32_t g) {
        gram[mu * stride_p + nu] = gram[nu * stride_p + mu] = static_cast<std::int16_t>(g);
    });
    if (off == 0) {
        std::vector<std::int32_t> sums(p, 0);
        for (std::size_t nu = 0; nu < p; ++nu)
            for (std::size_t i = 0; i < n; ++i) sums[nu] += xt[nu * stride_n + i];
        for (std::size_t mu = 0; mu < p; ++mu)
            for (std::size_t nu = 0; nu < p; ++nu)
                gram[mu * stride_p + nu] = static_cast<std::int16_t>((gram[mu * stride_p + nu] + sums[nu]) / 2);
    }
    std::vector<std::int16_t>().swap(xt);  // freed before W is made
    const ByteWeights weights(x.data(), n, blocks_p, p);

    constexpr std::size_t kProbes = 16;
    std::vector<std::uint8_t> stable(p);
    std::vector<std::int64_t> dots(p);
    const auto pp = static_cast<std::int32_t>(p);
    ParallelFor((p + kProbes - 1) / kProbes, [&](std::size_t block) {
        const std::size_t first = block * kProbes, count = std::min(kProbes, p - first);
        // Pattern first + b's overlaps at row 2 b, its start's at 2 b + 1: the pattern's, less the
        // rows of the flipped cells.
        std::vector<std::int16_t> m(2 * count * stride_p);
        for (std::size_t b = 0; b < count; ++b) {
            const std::size_t mu = first + b;
            std::copy_n(&gram[mu * stride_p], stride_p, &m[2 * b * stride_p]);
            std::copy_n(&gram[mu * stride_p], stride_p, &m[(2 * b + 1) * stride_p]);
            for (std::size_t f = mu * flips; f < (mu + 1) * flips; ++f) {
                const std::size_t i = flipped[f];
                const Cell v = value(i, mu);
                AddScaled16(&m[(2 * b + 1) * stride_p], &x[i * stride_p], static_cast<std::int16_t>((v > 0 ? off : 1) - v), blocks_p);
            }
        }
        std::vector<std::int32_t> h(2 * count * stride_n);
        BlockProducts(x.data(), n, blocks_p, m.data(), 2 * count, h.data(), stride_n);
        State s(n);
        std::vector<std::uint32_t> changed(n);
        std::vector<std::int8_t> signs(n);
        Visited visited(n);
        for (std::size_t b = 0; b < count; ++b) {
            const std::size_t mu = first + b;
            // The pattern: a fixed point where no neuron would change.
            std::int32_t* hp = &h[2 * b * stride_n];
            for (std::size_t i = 0; i < n; ++i) {
                s[i] = value(i, mu);
                hp[i] -= pp * s[i];
            }
            stable[mu] = Changes(hp, s.data(), n, off, keep, tied, changed.data()) == 0;
            // The run from its start, as HebbRuns runs it, the net inputs kept by W's columns.
            for (std::size_t f = mu * flips; f < (mu + 1) * flips; ++f) s[flipped[f]] = s[flipped[f]] > 0 ? off : 1;
            std::int32_t* hs = &h[(2 * b + 1) * stride_n];
            for (std::size_t i = 0; i < n; ++i) hs[i] -= pp * s[i];
            std::uint64_t print = visited.Print(s);
            visited.Start(s, print);
            for (int step = 0; step < settings.max_steps && !StopRequested(); ++step) {
                const std::size_t changes = Changes(hs, s.data(), n, off, keep, tied, changed.data());
                if (changes == 0) break;
                for (std::size_t k = 0; k < changes; ++k) {
                    const std::uint32_t i = changed[k];
                    const Cell v = Decide(SignOf(hs[i]), s[i], settings.tie, off);
                    signs[k] = v > s[i] ? 1 : -1;
                    print += visited.Move(i, v - s[i]);
                    s[i] = v;
                }
                weights.AddColumns(hs, changed.data(), signs.data(), changes, off == 0 ? 1 : 2);
                if (visited.Seen(s, print)) break;
            }
            std::int64_t dot = 0;
            for (std::size_t i = 0; i < n; ++i) dot += x[i * stride_p + mu] * (s[i] > 0 ? 1 : -1);
            dots[mu] = dot;
        }
    });
    CapacityTrial trial;
    for (std::size_t mu = 0; mu < p; ++mu) {
        trial.stable += stable[mu];
        if (dots[mu] == static_cast<std::int64_t>(n)) ++trial.recalled;
        trial.overlap += static_cast<double>(dots[mu]) / static_cast<double>(n);
    }
    return trial;
}

void UseByteWeightsFrom(std::size_t neurons) { byte_weights_from = neurons; }

}  // namespace hopfield
