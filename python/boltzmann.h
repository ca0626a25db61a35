// hopfield.Boltzmann: a Boltzmann machine the user trains in steps (fit), samples from (sample),
// and reads (log_likelihood, hidden, weights): the task's plan, training and chain.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "calls.h"
#include "keywords.h"
#include "patterns.h"
#include "tasks.h"
#include "values.h"

namespace bindings {

class Boltzmann {
public:
    Boltzmann(const py::handle& hidden, const py::kwargs& keywords);

    // Trains for epochs more (the constructor's, or 100) on the patterns, the first call planning
    // the machine over their cells; returns itself. A stop (Ctrl-C) leaves the machine as it was.
    void Fit(const py::handle& patterns, const py::handle& epochs, bool progress);
    // count states of the visible units from one Gibbs chain at T = 1, sweeps apart, from start
    // (random where None), the visible units that clamp marks held; count x V, 0 and 1.
    py::array_t<std::uint8_t> Sample(std::size_t count, int sweeps, const py::handle& start, const py::handle& clamp,
                                     const py::handle& seed) const;
    // The mean log-likelihood of the patterns; None where the states are too many to sum.
    py::object LogLikelihood(const py::handle& patterns) const;
    // Each pattern's hidden means <s_j> with its visible units clamped: P x H.
    py::object Hidden(const py::handle& patterns) const;

    py::object Weights() const;
    py::object Biases() const;
    py::object Curve() const;
    std::size_t HiddenUnits() const { return base_.hidden; }
    py::object Visible() const { return trained_ ? py::object(py::int_(trained_->machine.visible)) : py::object(py::none()); }
    std::string Method() const { return hopfield::Name(base_.boltzmann.method); }
    std::string Connect() const { return base_.connect; }
    std::string Repr() const;

    py::tuple State() const;
    static Boltzmann FromState(const py::tuple& state);

private:
    Command base_;
    py::dict given_;  // the constructor's keywords, for pickling
    std::optional<Trained> trained_;
    std::shared_ptr<std::atomic<bool>> busy_ = std::make_shared<std::atomic<bool>>(false);

    const Trained& Machine(const char* call) const;
    std::vector<std::vector<std::uint8_t>> VisibleOf(const py::handle& patterns, const char* argument) const;
};

}  // namespace bindings
