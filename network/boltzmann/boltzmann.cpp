#include "boltzmann/boltzmann.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/exact.h"
#include "base/parallel.h"
#include "base/random.h"
#include "boltzmann/contrastive.h"

namespace hopfield {

namespace {

using Pattern = std::vector<std::uint8_t>;

// ln(1 + e^x), without overflow.
double Softplus(double x) { return x > 0.0 ? x + Log(1.0 + Exp(-x)) : Log(1.0 + Exp(x)); }

// ln sum of e^x over the values, without overflow.
double LogSumExp(const std::vector<double>& x)
{
    double most = -std::numeric_limits<double>::infinity();
    for (double v : x) most = std::max(most, v);
    double sum = 0.0;
    for (double v : x) sum += Exp(v - most);
    return most + Log(sum);
}

// One set of a plan: v, h, vA, hA, vA-B or hA-B, as the units [first, last) of the machine.
bool ReadSet(const std::string& text, std::size_t visible, std::size_t hidden, std::size_t& first, std::size_t& last)
{
    if (text.empty() || (text[0] != 'v' && text[0] != 'h')) return false;
    const bool is_visible = text[0] == 'v';
    const std::size_t count = is_visible ? visible : hidden, base = is_visible ? 0 : visible;
    if (text.size() == 1) {
        first = base;
        last = base + count;
        return count > 0;
    }
    const std::string range = text.substr(1);
    const std::size_t dash = range.find('-');
    const auto number = [](const std::string& digits, std::size_t& value) {
        if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
        value = std::stoul(digits);
        return true;
    };
    std::size_t a = 0, b = 0;
    if (!number(range.substr(0, dash), a) || (dash != std::string::npos && !number(range.substr(dash + 1), b))) return false;
    if (dash == std::string::npos) b = a;
    if (a > b || b >= count) return false;
    first = base + a;
    last = base + b + 1;
    return true;
}

// The exact statistics of one phase: <s_i s_j> (N x N, s_i on the diagonal) under the machine's
// distribution, free, or with the visible units clamped to each pattern in turn, averaged.
struct Statistics {
    std::vector<double> pairs;  // N x N
};

// Adds weight times s_i s_j of the state whose free units (from first_free) are code's bits.
void AddPairs(std::vector<double>& pairs, std::size_t n, const std::vector<std::uint8_t>& fixed, std::size_t first_free, std::uint32_t code,
              double weight)
{
    std::vector<std::size_t> on;
    for (std::size_t i = 0; i < first_free; ++i)
        if (fixed[i]) on.push_back(i);
    for (std::size_t b = 0; first_free + b < n; ++b)
        if (code >> b & 1u) on.push_back(first_free + b);
    for (std::size_t a = 0; a < on.size(); ++a)
        for (std::size_t c = a; c < on.size(); ++c) pairs[on[a] * n + on[c]] += weight;
}

// The states a piece of an enumeration walks: the first piece is the whole walk for up to 2^12
// states, so that a small machine's sums are those of one walk; a larger one's pieces go on every
// core, each beginning afresh where it starts. The pieces are always these, whatever the cores, so
// the bits are too.
constexpr std::size_t kStatesAPiece = std::size_t{1} << 12;

// The -E of the states g in [first, last) of the Gray-code order, state g ^ (g >> 1) being the free
// units' bits (from first_free) beside the fixed units of s, into negative_energy[g - first]. Each
// step flips one unit, whose field gives the change: one column of W a state. The walk's first
// state is summed whole.
void GrayWalk(const Machine& m, std::size_t first_free, std::uint64_t first, std::uint64_t last, std::vector<std::uint8_t> s,
              double* negative_energy)
{
    const std::size_t n = m.Units();
    const std::uint64_t start = first ^ (first >> 1);
    for (std::size_t b = 0; first_free + b < n; ++b) s[first_free + b] = static_cast<std::uint8_t>(start >> b & 1u);
    std::vector<double> field(n);  // sum over j of w_ij s_j + b_i
    double e = 0.0;                // -E of s
    for (std::size_t i = 0; i < n; ++i) {
        field[i] = m.biases[i];
        for (std::size_t j = 0; j < n; ++j) field[i] += m.weights[i * n + j] * s[j];
    }
    for (std::size_t i = 0; i < n; ++i)
        if (s[i]) e += m.biases[i];
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (s[i] && s[j]) e += m.weights[i * n + j];
    for (std::uint64_t g = first; g < last; ++g) {
        if (g > first) {
            const auto bit = static_cast<std::size_t>(__builtin_ctzll(g));
            const std::size_t k = first_free + bit;
            const int delta = s[k] ? -1 : 1;
            e += delta * field[k];
            s[k] = static_cast<std::uint8_t>(s[k] + delta);
            for (std::size_t i = 0; i < n; ++i) field[i] += m.weights[i * n + k] * delta;
        }
        negative_energy[g - first] = e;
    }
}

// Every state's -E over the free units from first_free (the others as s has them), in Gray-code
// order: state g ^ (g >> 1) at position g; its pieces on every core.
void GrayEnergies(const Machine& m, std::size_t first_free, const std::vector<std::uint8_t>& s, std::vector<double>& negative_energy)
{
    const std::size_t states = std::size_t{1} << (m.Units() - first_free);  // at most 2^kMostExactUnits
    negative_energy.resize(states);
    ParallelFor((states + kStatesAPiece - 1) / kStatesAPiece, [&](std::size_t piece) {
        const std::size_t first = piece * kStatesAPiece, last = std::min(states, first + kStatesAPiece);
        GrayWalk(m, first_free, first, last, s, negative_energy.data() + first);
    });
}

// sum over g of weight(g) s_i s_j of state g (g ^ (g >> 1) the free units' bits from first_free,
// beside the fixed units of s), added to pairs: each piece's states in order into a sum of its
// own, on every core, the pieces' sums then added in order.
template <typename Weight>
void AddEveryState(std::vector<double>& pairs, const Machine& m, const std::vector<std::uint8_t>& s, std::size_t first_free,
                   std::size_t states, Weight weight)
{
    const std::size_t n = m.Units(), pieces = (states + kStatesAPiece - 1) / kStatesAPiece;
    if (pieces == 1) {  // one walk: straight into pairs, state after state
        for (std::size_t g = 0; g < states; ++g) AddPairs(pairs, n, s, first_free, static_cast<std::uint32_t>(g ^ (g >> 1)), weight(g));
        return;
    }
    std::vector<std::vector<double>> sums(pieces);
    ParallelFor(pieces, [&](std::size_t piece) {
        sums[piece].assign(n * n, 0.0);
        const std::size_t first = piece * kStatesAPiece, last = std::min(states, first + kStatesAPiece);
        for (std::size_t g = first; g < last; ++g) AddPairs(sums[piece], n, s, first_free, static_cast<std::uint32_t>(g ^ (g >> 1)), weight(g));
    });
    for (const std::vector<double>& sum : sums)
        for (std::size_t k = 0; k < n * n; ++k) pairs[k] += sum[k];
}

// The exact statistics of a general machine (all its units summed over): free, and clamped to
// the patterns. Also the log-likelihood, which the same sums give.
double ExactGeneral(const Machine& m, const std::vector<Pattern>& patterns, std::vector<double>* clamped, std::vector<double>* free)
{
    const std::size_t n = m.Units(), v = m.visible;
    std::vector<std::uint8_t> s(n, 0);
    std::vector<double> energies;
    GrayEnergies(m, 0, s, energies);
    const double log_z = LogSumExp(energies);
    if (free) {
        free->assign(n * n, 0.0);
        AddEveryState(*free, m, s, 0, energies.size(), [&](std::size_t g) { return Exp(energies[g] - log_z); });
    }
    if (clamped) clamped->assign(n * n, 0.0);
    double likelihood = 0.0;
    for (const Pattern& pattern : patterns) {
        std::fill(s.begin(), s.end(), 0);
        std::copy(pattern.begin(), pattern.end(), s.begin());
        GrayEnergies(m, v, s, energies);
        const double log_pv = LogSumExp(energies);
        likelihood += log_pv - log_z;
        if (clamped)
            AddEveryState(*clamped, m, s, v, energies.size(),
                          [&](std::size_t g) { return Exp(energies[g] - log_pv) / static_cast<double>(patterns.size()); });
    }
    return likelihood / static_cast<double>(patterns.size());
}

// The restricted machine's hidden probabilities given a visible state: sigma(c_j + sum_i w_ij v_i).
void HiddenGiven(const Machine& m, const std::vector<double>& visible, std::vector<double>& p)
{
    const std::size_t n = m.Units(), v = m.visible;
    p.resize(m.hidden);
    for (std::size_t j = 0; j < m.hidden; ++j) {
        double x = m.biases[v + j];
        for (std::size_t i = 0; i < v; ++i) x += m.weights[i * n + v + j] * visible[i];
        p[j] = Sigmoid(x);
    }
}

// -F(v) of a restricted machine: the hidden units summed out.
double NegativeFreeEnergy(const Machine& m, const std::vector<double>& visible)
{
    const std::size_t n = m.Units(), v = m.visible;
    double out = 0.0;
    for (std::size_t i = 0; i < v; ++i) out += m.biases[i] * visible[i];
    for (std::size_t j = 0; j < m.hidden; ++j) {
        double x = m.biases[v + j];
        for (std::size_t i = 0; i < v; ++i) x += m.weights[i * n + v + j] * visible[i];
        out += Softplus(x);
    }
    return out;
}

// Adds weight times the statistics of a visible state with its hidden units' probabilities.
void AddRestricted(std::vector<double>& pairs, const Machine& m, const std::vector<double>& visible, const std::vector<double>& hidden,
                   double weight)
{
    const std::size_t n = m.Units(), v = m.visible;
    for (std::size_t i = 0; i < v; ++i) {
        if (visible[i] == 0.0) continue;
        pairs[i * n + i] += weight * visible[i];
        for (std::size_t j = 0; j < m.hidden; ++j) pairs[i * n + v + j] += weight * visible[i] * hidden[j];
    }
    for (std::size_t j = 0; j < m.hidden; ++j) pairs[(v + j) * n + v + j] += weight * hidden[j];
}

std::vector<double> VisibleOf(std::size_t code, std::size_t v)
{
    std::vector<double> visible(v);
    for (std::size_t i = 0; i < v; ++i) visible[i] = static_cast<double>(code >> i & 1u);
    return visible;
}

// A restricted machine's exact statistics: the clamped phase in closed form, the free phase over
// every visible state with the hidden units summed out; and its log-likelihood.
double ExactRestricted(const Machine& m, const std::vector<Pattern>& patterns, std::vector<double>* clamped, std::vector<double>* free)
{
    const std::size_t n = m.Units(), v = m.visible, states = std::size_t{1} << v;
    // Each visible state's -F on its own, a piece of them at a time on every core.
    std::vector<double> negative_free(states);
    const std::size_t pieces = (states + kStatesAPiece - 1) / kStatesAPiece;
    ParallelFor(pieces, [&](std::size_t piece) {
        for (std::size_t code = piece * kStatesAPiece; code < std::min(states, (piece + 1) * kStatesAPiece); ++code)
            negative_free[code] = NegativeFreeEnergy(m, VisibleOf(code, v));
    });
    const double log_z = LogSumExp(negative_free);
    std::vector<double> hidden;
    if (free) {
        // The free statistics as AddEveryState sums them: one piece straight into them, more each
        // into a sum of its own, added in order.
        free->assign(n * n, 0.0);
        std::vector<std::vector<double>> sums(pieces);
        ParallelFor(pieces, [&](std::size_t piece) {
            std::vector<double>& sum = pieces == 1 ? *free : sums[piece];
            if (pieces > 1) sum.assign(n * n, 0.0);
            std::vector<double> p;
            for (std::size_t code = piece * kStatesAPiece; code < std::min(states, (piece + 1) * kStatesAPiece); ++code) {
                const std::vector<double> visible = VisibleOf(code, v);
                HiddenGiven(m, visible, p);
                AddRestricted(sum, m, visible, p, Exp(negative_free[code] - log_z));
            }
        });
        if (pieces > 1)
            for (const std::vector<double>& sum : sums)
                for (std::size_t k = 0; k < n * n; ++k) (*free)[k] += sum[k];
    }
    if (clamped) clamped->assign(n * n, 0.0);
    double likelihood = 0.0;
    for (const Pattern& pattern : patterns) {
        const std::vector<double> visible(pattern.begin(), pattern.end());
        likelihood += NegativeFreeEnergy(m, visible) - log_z;
        if (clamped) {
            HiddenGiven(m, visible, hidden);
            AddRestricted(*clamped, m, visible, hidden, 1.0 / static_cast<double>(patterns.size()));
        }
    }
    return likelihood / static_cast<double>(patterns.size());
}

bool ExactFits(const Machine& m) { return m.Restricted() ? m.visible <= kMostExactUnits : m.Units() <= kMostExactUnits; }

// One Gibbs visit of unit i at temperature t.
void Visit(const Machine& m, std::vector<std::uint8_t>& s, std::size_t i, double t, Generator& generator)
{
    const std::size_t n = m.Units();
    double h = m.biases[i];
    for (std::size_t j = 0; j < n; ++j)
        if (s[j]) h += m.weights[i * n + j];
    s[i] = generator.Uniform() < Sigmoid(h / t) ? 1 : 0;
}

// The sampled statistics of one run: the visible units clamped to pattern (noisily) or free,
// annealed down the schedule, then stat_sweeps sweeps at its last temperature, each adding its
// state's s_i s_j times weight.
void SampleRun(const Machine& m, const Pattern* pattern, const BoltzmannOptions& o, Generator& generator, std::vector<double>& pairs,
               double weight)
{
    const std::size_t n = m.Units(), v = m.visible;
    std::vector<std::uint8_t> s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = generator.Uniform() < 0.5 ? 1 : 0;
    const auto clamp = [&] {
        if (!pattern) return;
        for (std::size_t i = 0; i < v; ++i) {
            const bool on = (*pattern)[i] != 0;
            s[i] = on ? (generator.Uniform() < o.noisy_off ? 0 : 1) : (generator.Uniform() < o.noisy_on ? 1 : 0);
        }
    };
    const std::size_t first = pattern ? v : 0;
    const auto sweep = [&](double t) {
        clamp();
        for (std::size_t i = first; i < n; ++i) Visit(m, s, i, t, generator);
    };
    for (const auto& [sweeps, t] : o.schedule)
        for (int k = 0; k < sweeps; ++k) sweep(t);
    const double t = o.schedule.empty() ? 1.0 : o.schedule.back().second;
    const double each = weight / static_cast<double>(std::max(1, o.stat_sweeps));
    for (int k = 0; k < o.stat_sweeps; ++k) {
        sweep(t);
        for (std::size_t i = 0; i < n; ++i) {
            if (!s[i]) continue;
            for (std::size_t j = i; j < n; ++j)
                if (s[j]) pairs[i * n + j] += each;
        }
    }
}

}  // namespace

std::string ConnectionPlan(const std::string& plan, std::size_t visible, std::size_t hidden, std::vector<std::uint8_t>& connected)
{
    const std::size_t n = visible + hidden;
    connected.assign(n * n, 0);
    std::string text = plan == "all" ? "v:v,v:h,h:h" : plan == "restricted" ? "v:h" : plan;
    if (hidden == 0) {
        // No hidden units: the plan's hidden sets are empty, and all is visible with visible.
        if (plan == "all") text = "v:v";
    }
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        const std::string pair = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const std::size_t colon = pair.find(':');
        std::size_t a0 = 0, a1 = 0, b0 = 0, b1 = 0;
        if (colon == std::string::npos || !ReadSet(pair.substr(0, colon), visible, hidden, a0, a1) ||
            !ReadSet(pair.substr(colon + 1), visible, hidden, b0, b1))
            return "--connect: '" + pair + "' is not two sets of units joined by ':' (v, h, vA, hA, vA-B or hA-B, numbered from 0 within " +
                   std::to_string(visible) + " visible and " + std::to_string(hidden) + " hidden units), as in v0-3:h,v4-7:h,h:h";
        for (std::size_t i = a0; i < a1; ++i)
            for (std::size_t j = b0; j < b1; ++j)
                if (i != j) connected[i * n + j] = connected[j * n + i] = 1;
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return {};
}

bool Machine::Restricted() const
{
    const std::size_t n = Units();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (connected[i * n + j] && (i < visible) == (j < visible)) return false;
    return true;
}

Machine NewMachine(std::size_t visible, std::size_t hidden, std::vector<std::uint8_t> connected, std::uint64_t seed)
{
    Machine m;
    m.visible = visible;
    m.hidden = hidden;
    const std::size_t n = m.Units();
    m.connected = std::move(connected);
    m.weights.assign(n * n, 0.0);
    m.biases.assign(n, 0.0);
    Generator generator(seed, 0x626f6c747a);  // "boltz": the first weights' own stream
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (m.connected[i * n + j]) m.weights[i * n + j] = m.weights[j * n + i] = (generator.Uniform() - 0.5) * 0.1;
    return m;
}

std::string CheckBoltzmann(const Machine& machine, const BoltzmannOptions& options)
{
    if (options.method == Method::cd && !machine.Restricted())
        return "--method cd is contrastive divergence for the restricted machine; give --connect restricted, or --method exact or sample";
    if (options.method == Method::exact && !ExactFits(machine))
        return machine.Restricted()
                   ? "--method exact sums every visible state: " + std::to_string(machine.visible) + " visible units are more than " +
                         std::to_string(kMostExactUnits) + "; take --method cd or sample"
                   : "--method exact sums every state: " + std::to_string(machine.Units()) + " units are more than " +
                         std::to_string(kMostExactUnits) + "; take --method sample (or a restricted machine, whose hidden units are summed out)";
    return {};
}

std::optional<double> LogLikelihood(const Machine& machine, const std::vector<Pattern>& patterns)
{
    if (!ExactFits(machine) || patterns.empty()) return std::nullopt;
    return machine.Restricted() ? ExactRestricted(machine, patterns, nullptr, nullptr) : ExactGeneral(machine, patterns, nullptr, nullptr);
}

std::optional<std::vector<double>> VisibleDistribution(const Machine& machine)
{
    if (!ExactFits(machine)) return std::nullopt;
    const std::size_t states = std::size_t{1} << machine.visible;
    std::vector<double> out(states);
    for (std::size_t code = 0; code < states; ++code) {
        Pattern pattern(machine.visible);
        for (std::size_t i = 0; i < machine.visible; ++i) pattern[i] = static_cast<std::uint8_t>(code >> i & 1u);
        out[code] = Exp(*LogLikelihood(machine, {pattern}));
    }
    return out;
}

void Train(Machine& machine, const std::vector<Pattern>& patterns, const BoltzmannOptions& options, const EpochDone& done)
{
    const std::size_t n = machine.Units();
    std::vector<double> clamped, free;
    ContrastiveWork work;
    for (int epoch = options.epochs_done + 1; epoch <= options.epochs_done + options.epochs; ++epoch) {
        if (StopRequested()) return;
        Generator generator(options.seed, static_cast<std::uint64_t>(epoch));
        const double each = 1.0 / static_cast<double>(patterns.size());
        switch (options.method) {
        case Method::exact:
            if (machine.Restricted()) ExactRestricted(machine, patterns, &clamped, &free);
            else ExactGeneral(machine, patterns, &clamped, &free);
            break;
        case Method::sample: {
            clamped.assign(n * n, 0.0);
            free.assign(n * n, 0.0);
            const double runs = static_cast<double>(std::max(1, options.samples));
            for (const Pattern& pattern : patterns)
                for (int k = 0; k < options.samples; ++k) {
                    SampleRun(machine, &pattern, options, generator, clamped, each / runs);
                    SampleRun(machine, nullptr, options, generator, free, each / runs);
                }
            break;
        }
        case Method::cd:
            ContrastiveStatistics(machine, patterns, options.cd_steps, options.seed, epoch, clamped, free, work);
            break;
        }
        for (std::size_t i = 0; i < n; ++i) {
            machine.biases[i] += options.rate * (clamped[i * n + i] - free[i * n + i]);
            for (std::size_t j = i + 1; j < n; ++j)
                if (machine.connected[i * n + j]) {
                    const double w = machine.weights[i * n + j] + options.rate * (clamped[i * n + j] - free[i * n + j]);
                    machine.weights[i * n + j] = machine.weights[j * n + i] = w;
                }
        }
        if (done) done(epoch, LogLikelihood(machine, patterns));
    }
}

std::vector<std::vector<std::uint8_t>> GibbsChain(const Machine& machine, std::vector<std::uint8_t> state, int sweeps, std::uint64_t seed,
                                                  const std::vector<std::uint8_t>& clamped)
{
    Generator generator(seed, 0x636861696e);  // "chain"
    const std::size_t n = machine.Units();
    std::vector<std::vector<std::uint8_t>> out;
    // A restricted machine's hidden units first, then its visible ones: each half at once given
    // the other, as its sweeps are usually run; the same order unit by unit.
    std::vector<std::size_t> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = machine.Restricted() ? (k + machine.visible) % n : k;
    for (int k = 0; k < sweeps; ++k) {
        for (std::size_t i : order)
            if (clamped.empty() || !clamped[i]) Visit(machine, state, i, 1.0, generator);
        out.push_back(state);
    }
    return out;
}

std::optional<std::vector<double>> HiddenMeans(const Machine& machine, const Pattern& pattern)
{
    const std::size_t n = machine.Units(), v = machine.visible;
    if (machine.Restricted()) {
        std::vector<double> p;
        HiddenGiven(machine, std::vector<double>(pattern.begin(), pattern.end()), p);
        return p;
    }
    if (!ExactFits(machine)) return std::nullopt;
    std::vector<double> clamped;
    ExactGeneral(machine, {pattern}, &clamped, nullptr);
    std::vector<double> out(machine.hidden);
    for (std::size_t j = 0; j < machine.hidden; ++j) out[j] = clamped[(v + j) * n + v + j];
    return out;
}

const char* Name(Method method)
{
    switch (method) {
    case Method::exact: return "exact";
    case Method::sample: return "sample";
    case Method::cd: return "cd";
    }
    return "";
}

}  // namespace hopfield
