# hopfield.Boltzmann: a machine trained in steps, sampled, read and pickled, with the bits of the
# command's one call.
import _thread
import pickle
import threading

import numpy as np
import pytest

import hopfield

# Two patterns of four visible units, each half of the units on: a machine that learns them puts
# nearly all its probability on the two, so its samples and completions can be read by hand.
HALVES = np.array([[1, 1, 0, 0], [0, 0, 1, 1]])


def bars():
    return hopfield.example("bars-and-stripes")


@pytest.mark.parametrize("options", [
    dict(hidden=2, method="exact"),
    dict(hidden=2, method="sample"),
    dict(hidden=3, connect="restricted", method="cd", cd=2),
    dict(hidden=3, connect="restricted", method="exact"),
])
def test_fitting_in_steps_gives_the_bits_of_one_fit_and_of_the_command(options):
    hidden = options.pop("hidden")
    once = hopfield.Boltzmann(hidden, **options).fit(HALVES, 12)
    steps = hopfield.Boltzmann(hidden, **options).fit(HALVES, 5).fit(HALVES, 7)
    assert np.array_equal(once.weights, steps.weights) and np.array_equal(once.biases, steps.biases)
    assert once.curve == steps.curve and len(once.curve) == 12
    called = hopfield.boltzmann(HALVES, hidden, epochs=12, **options)
    assert np.array_equal(once.weights, called["weights"]) and once.curve == list(called["log_likelihood"])


def test_a_pickled_machine_keeps_what_it_learned_and_learns_on_alike():
    machine = hopfield.Boltzmann(4, connect="restricted", method="cd", seed=3).fit(bars(), 20)
    copy = pickle.loads(pickle.dumps(machine))
    assert repr(copy) == repr(machine) == "<Boltzmann: 4 hidden units, restricted, cd, 9 visible units, 20 epochs learned>"
    assert np.array_equal(copy.weights, machine.weights) and copy.curve == machine.curve
    assert np.array_equal(copy.fit(bars(), 5).weights, machine.fit(bars(), 5).weights)
    unfitted = pickle.loads(pickle.dumps(hopfield.Boltzmann(2)))
    assert unfitted.weights is None and unfitted.curve == []


def test_the_log_likelihood_is_the_curves_and_learning_nears_the_optimum():
    machine = hopfield.Boltzmann(2, rate=1.0).fit(HALVES, 300)
    assert machine.log_likelihood(HALVES) == machine.curve[-1]
    assert machine.curve[-1] > np.log(0.5) - 0.1 > machine.curve[0]  # toward ln 1/2: two patterns, equally likely
    assert hopfield.Boltzmann(2, connect="restricted", method="cd").fit(np.zeros((2, 25)), 1).log_likelihood(np.zeros((1, 25))) is None


def test_a_restricted_machines_hidden_means_are_the_sigmoid_of_its_fields():
    machine = hopfield.Boltzmann(3, connect="restricted", method="cd", seed=2).fit(bars(), 30)
    x = np.array(bars().array > 0, dtype=float)
    w, b = machine.weights[:9, 9:], machine.biases[9:]
    assert np.allclose(machine.hidden(x), 1 / (1 + np.exp(-(x @ w + b))), rtol=0, atol=1e-12)


def test_the_encoders_hidden_means_are_summed_over_its_hidden_states():
    encoder = hopfield.example("encoder")
    machine = hopfield.Boltzmann(2, connect="v0-3:h,v4-7:h,h:h", rate=2.0, seed=4).fit(encoder, 50)
    means = machine.hidden(encoder)
    assert means.shape == (4, 2) and ((0 <= means) & (means <= 1)).all()
    # a machine with nothing learned sees every pattern alike: its hidden units' weights are small
    fresh = hopfield.Boltzmann(2, connect="v0-3:h,v4-7:h,h:h").fit(encoder, 1).hidden(encoder)
    assert np.allclose(fresh, 0.5, atol=0.05)


def test_samples_follow_the_machine_and_a_clamp_completes_a_pattern():
    machine = hopfield.Boltzmann(2, rate=1.0).fit(HALVES, 300)
    samples = machine.sample(200, seed=5)
    assert samples.shape == (200, 4) and samples.dtype == np.uint8
    learned = sum(row.tolist() in HALVES.tolist() for row in samples)
    assert learned >= 180, learned
    held = machine.sample(100, start=[1, 1, 1, 1], clamp=[1, 1, 0, 0], seed=5)
    assert (held[:, :2] == 1).all()
    assert (held[:, 2:] == 0).all(axis=1).sum() >= 90
    assert np.array_equal(machine.sample(20, sweeps=3, seed=9), machine.sample(20, sweeps=3, seed=9))


def test_the_commands_samples_are_the_machines_chain():
    called = hopfield.boltzmann(bars(), 4, connect="restricted", method="cd", epochs=5, samples=6, seed=7)
    machine = hopfield.Boltzmann(4, connect="restricted", method="cd", seed=7).fit(bars(), 5)
    assert np.array_equal(called["samples"], machine.sample(6))
    assert "samples" not in hopfield.boltzmann(bars(), 4, epochs=1)


@pytest.mark.parametrize("call, error, message", [
    ("hopfield.Boltzmann(0)", ValueError, "hidden"),
    ("hopfield.Boltzmann(2, rate=-1)", ValueError, "rate"),
    ("hopfield.Boltzmann(2, method='cd', connect='all').fit([[1, 0]])", ValueError, "restricted"),
    ("hopfield.Boltzmann(2, colour='red')", TypeError, "colour"),
    ("hopfield.Boltzmann(30).fit(np.zeros((2, 25)))", ValueError, "sample"),
    ("hopfield.Boltzmann(2).sample()", ValueError, "learned nothing yet"),
    ("hopfield.Boltzmann(2).fit([[1, 0]], 2).fit([[1, 0, 1]])", ValueError, "3 cells for a machine of 2 visible units"),
    ("hopfield.Boltzmann(2).fit([[1, 0]], 2).log_likelihood([[1, 0, 1]])", ValueError, "log_likelihood"),
    ("hopfield.Boltzmann(2).fit([[1, 0]], 2).sample(3, sweeps=0)", ValueError, "sweeps"),
    ("hopfield.Boltzmann(2).fit([[1, 0]], 2).sample(3, clamp=[1, 0, 1])", ValueError, "clamp"),
    ("hopfield.Boltzmann(2).fit([[1, 0]], 0)", ValueError, "epochs"),
    ("hopfield.Boltzmann.__new__(hopfield.Boltzmann).__setstate__((2, {}, 2, [0.0], [0.0], []))", ValueError, "pickled"),
])
def test_each_mistake_is_one_exception_that_names_it(call, error, message):
    with pytest.raises(error, match=message):
        eval(call)


def test_ctrl_c_stops_a_fit_and_leaves_the_machine_as_it_was():
    images = (np.random.default_rng(1).random((2000, 784)) < 0.5).astype(float)
    machine = hopfield.Boltzmann(200, connect="restricted", method="cd").fit(images[:10], 1)
    before = machine.weights
    timer = threading.Timer(0.5, _thread.interrupt_main)
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        machine.fit(images, 100000)  # hours of epochs, were it not stopped
    timer.cancel()
    assert np.array_equal(machine.weights, before) and len(machine.curve) == 1
