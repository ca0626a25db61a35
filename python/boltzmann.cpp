/*
 * Gives Python a Boltzmann machine that is set up once, fitted as often as wanted and then
 * questioned. The constructor checks the keywords and keeps them as a command in base_; Fit plans
 * or copies a machine, trains it and puts it in trained_, which the other methods read. Before the
 * first fit trained_ is empty: sampling, likelihoods and hidden means then raise an error, while
 * weights and biases are None and the curve is an empty list. State and FromState take the whole
 * object apart and rebuild it for pickling.
 */
#include "boltzmann.h"

#include <cmath>

#include "numbers.h"

namespace bindings {

namespace {

const std::vector<std::string> kBoltzmannKeywords = {"connect", "method", "cd", "epochs", "rate", "seed"};

// Runs work while the machine is not already at work on another thread: its weights change.
template <typename Work>
void Alone(std::atomic<bool>& busy, Work work)
{
    // exchange sets the flag and returns its old value in one step, so of two threads only one
    // sees false. The other raises before release exists and so cannot clear a flag it does not
    // own. From there on the destructor clears it, also when work throws.
    if (busy.exchange(true)) Raise(PyExc_RuntimeError, "this hopfield.Boltzmann is already fitting on another thread");
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = false; }
    } release{busy};
    work();
}

}  // namespace

Boltzmann::Boltzmann(const py::handle& hidden, const py::kwargs& keywords)
{
    base_.task = Task::boltzmann;
    base_.boltzmann.epochs = 100;
    py::kwargs all;
    // Two copies: all gets hidden added and is checked as a whole, while given_ keeps just the
    // caller's keywords, which State stores beside the hidden units.
    for (const auto& [key, value] : keywords) {
        all[key] = value;
        given_[key] = value;
    }
    all["hidden"] = hidden;
    std::vector<std::string> given;
    std::vector<std::string> allowed = kBoltzmannKeywords;
    allowed.push_back("hidden");
    SetKeywords(base_, all, allowed, "Boltzmann", given);
    CheckKeywords(base_, given);
}

const Trained& Boltzmann::Machine(const char* call) const
{
    if (!trained_) Raise(PyExc_ValueError, std::string(call) + ": this machine has learned nothing yet; call fit(patterns) first");
    return *trained_;
}

std::vector<std::vector<std::uint8_t>> Boltzmann::VisibleOf(const py::handle& patterns, const char* argument) const
{
    const Loaded loaded = GivenLoaded(patterns, py::none(), py::none());
    // Only the product is compared: a machine of 12 visible units takes patterns of 3 by 4 and of
    // 4 by 3 alike. Machine raises if nothing has been learned, and LogLikelihood and Hidden rely
    // on that when they use trained_ unchecked.
    const std::size_t cells = loaded.file.rows * loaded.file.columns, v = Machine(argument).machine.visible;
    if (cells != v)
        Raise(PyExc_ValueError, std::string(argument) + ": patterns of " + std::to_string(cells) + " cells for a machine of " +
                                    std::to_string(v) + " visible units");
    return VisiblePatterns(loaded);
}

void Boltzmann::Fit(const py::handle& patterns, const py::handle& epochs, bool progress)
{
    // An epochs given to this call changes the copy alone; the next fit starts from base_ again.
    Command command = base_;
    if (!epochs.is_none()) {
        py::kwargs given;
        given["epochs"] = epochs;
        std::vector<std::string> named;
        SetKeywords(command, given, {"epochs"}, "fit", named);
    }
    Loaded loaded = GivenLoaded(patterns, py::none(), py::none());
    Alone(*busy_, [&] {
        Failure failure;
        // Trained on a copy, kept only when whole: a Ctrl-C or a failure leaves the machine as it was.
        std::optional<Trained> next = trained_;
        // Only the first fit plans a machine, sized by the cells of a pattern; a later one goes on
        // from what is already learned.
        if (!next) next = PlanBoltzmann(command, loaded.file.rows * loaded.file.columns, failure);
        if (!next) Raise(failure);
        Bar bar(progress, "learning", "epoch", 0.0);
        const bool fitted =
            Interruptible([&](const ProgressReport& report) { return FitBoltzmann(command, *next, std::move(loaded), report, failure); }, bar);
        if (!fitted) Raise(failure);
        trained_ = std::move(next);
    });
}

py::array_t<std::uint8_t> Boltzmann::Sample(std::size_t count, int sweeps, const py::handle& start, const py::handle& clamp,
                                            const py::handle& seed) const
{
    const hopfield::Machine& m = Machine("sample").machine;
    if (sweeps < 1) Raise(PyExc_ValueError, "sweeps: " + std::to_string(sweeps) + " is not a whole number from 1");
    // Without a seed each call starts from the machine's own, so repeated calls pass the same
    // number to the sampler.
    std::uint64_t draw = base_.settings.seed;
    if (!seed.is_none()) {
        // The sign is tested on the Python integer, before the cast to an unsigned type that has
        // no negative values.
        if (!IsWhole(seed) || Index(seed) < py::int_(0)) WrongType("seed", "a whole number from 0", seed);
        draw = seed.cast<std::uint64_t>();
    }
    const std::size_t v = m.visible;
    std::vector<double> from;
    std::vector<std::uint8_t> held;
    if (!start.is_none()) from = StateValues(start, "start", 1, v);
    if (!clamp.is_none()) {
        const std::vector<double> mask = StateValues(clamp, "clamp", 1, v);
        held.assign(v, 0);
        for (std::size_t i = 0; i < v; ++i) held[i] = mask[i] != 0.0 ? 1 : 0;
    }
    std::vector<std::vector<std::uint8_t>> chain;
    {
        py::gil_scoped_release release;
        chain = SampleBoltzmann(m, count, sweeps, draw, from, held);
    }
    py::array_t<std::uint8_t> out({static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(v)});
    auto cells = out.mutable_unchecked<2>();
    for (std::size_t k = 0; k < count; ++k)
        for (std::size_t i = 0; i < v; ++i) cells(static_cast<py::ssize_t>(k), static_cast<py::ssize_t>(i)) = chain[k][i];
    return out;
}

py::object Boltzmann::LogLikelihood(const py::handle& patterns) const
{
    const std::vector<std::vector<std::uint8_t>> visible = VisibleOf(patterns, "log_likelihood");
    const std::optional<double> value = hopfield::LogLikelihood(trained_->machine, visible);
    return value ? py::object(py::float_(*value)) : py::object(py::none());
}

py::object Boltzmann::Hidden(const py::handle& patterns) const
{
    const std::vector<std::vector<std::uint8_t>> visible = VisibleOf(patterns, "hidden");
    const std::size_t h = trained_->machine.hidden;
    py::array_t<double> out({static_cast<py::ssize_t>(visible.size()), static_cast<py::ssize_t>(h)});
    auto cells = out.mutable_unchecked<2>();
    for (std::size_t mu = 0; mu < visible.size(); ++mu) {
        const std::optional<std::vector<double>> means = hopfield::HiddenMeans(trained_->machine, visible[mu]);
        // One pattern without means makes the whole answer None, so a partly filled array is never
        // returned.
        if (!means) return py::none();
        for (std::size_t j = 0; j < h; ++j) cells(static_cast<py::ssize_t>(mu), static_cast<py::ssize_t>(j)) = (*means)[j];
    }
    return out;
}

py::object Boltzmann::Weights() const
{
    if (!trained_) return py::none();
    const std::size_t n = trained_->machine.Units();
    py::array_t<double> out({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(n)});
    // A new array_t is laid out row by row, as FromState reads the weights: element k is row k /
    // n, column k % n.
    std::copy(trained_->machine.weights.begin(), trained_->machine.weights.end(), out.mutable_data());
    return out;
}

py::object Boltzmann::Biases() const
{
    if (!trained_) return py::none();
    py::array_t<double> out(static_cast<py::ssize_t>(trained_->machine.Units()));
    std::copy(trained_->machine.biases.begin(), trained_->machine.biases.end(), out.mutable_data());
    return out;
}

py::object Boltzmann::Curve() const
{
    py::list out;
    if (trained_)
        for (const std::optional<double>& value : trained_->curve) out.append(value ? py::object(py::float_(*value)) : py::object(py::none()));
    return out;
}

std::string Boltzmann::Repr() const
{
    std::string text = "<Boltzmann: " + numbers::Counted(base_.hidden, "hidden unit") + ", " + base_.connect + ", " + Method();
    if (trained_)
        text += ", " + numbers::Counted(trained_->machine.visible, "visible unit") + ", " + numbers::Counted(trained_->curve.size(), "epoch") +
                " learned";
    return text + ">";
}

py::tuple Boltzmann::State() const
{
    // FromState reads these six by position, so their order and number must change in both places
    // together.
    return py::make_tuple(base_.hidden, given_, Visible(), Weights(), Biases(), Curve());
}

Boltzmann Boltzmann::FromState(const py::tuple& state)
{
    if (state.size() != 6 || !py::isinstance<py::dict>(state[1])) Raise(PyExc_ValueError, "not the state of a pickled hopfield.Boltzmann");
    py::kwargs keywords;
    for (const auto& [key, value] : state[1].cast<py::dict>()) keywords[key] = value;
    Boltzmann machine(state[0], keywords);
    if (state[2].is_none()) return machine;
    Failure failure;
    // Planning again supplies the sizes and the connections, which the state does not hold; the
    // stored weights and biases are checked against them before they replace the planned ones.
    machine.trained_ = PlanBoltzmann(machine.base_, state[2].cast<std::size_t>(), failure);
    if (!machine.trained_) Raise(failure);
    hopfield::Machine& m = machine.trained_->machine;
    const std::vector<double> weights = Flat(Numbers(state[3], "weights")), biases = Flat(Numbers(state[4], "biases"));
    if (weights.size() != m.weights.size() || biases.size() != m.biases.size())
        Raise(PyExc_ValueError, "not the state of a pickled hopfield.Boltzmann: its weights do not fit its units");
    const std::size_t n = m.Units();
    // The last test compares each weight with its mirror image: with n = 3, k = 5 is row 1, column
    // 2, and 5 % 3 * 3 + 5 / 3 = 7 is row 2, column 1. The equality can be exact because Weights
    // copies the doubles unchanged.
    for (std::size_t k = 0; k < weights.size(); ++k)
        if (!std::isfinite(weights[k]) || (!m.connected[k] && weights[k] != 0.0) || weights[k] != weights[k % n * n + k / n])
            Raise(PyExc_ValueError, "not the state of a pickled hopfield.Boltzmann: a weight is not finite, not symmetric or joins units not connected");
    for (double b : biases)
        if (!std::isfinite(b)) Raise(PyExc_ValueError, "not the state of a pickled hopfield.Boltzmann: a bias is not finite");
    m.weights = weights;
    m.biases = biases;
    // A None stays in the curve as an empty value, since Repr counts the entries as epochs
    // learned.
    for (const py::handle& value : state[5].cast<py::list>())
        machine.trained_->curve.push_back(value.is_none() ? std::nullopt : std::optional<double>(value.cast<double>()));
    return machine;
}

}  // namespace bindings
