// hopfield for Python: bindings over the tasks of tasks.h, numpy arrays in and out. A Memory learns
// its patterns once and runs every call on them; each keyword is set by the option's own rule
// (command.h) from its Python value; each result is the task's record (records.h) handed over as a
// dict whose arrays are the record's own, of one dtype per field. No text passes between the two.
// What goes wrong is one exception: TypeError for a value of the wrong type, ValueError for a
// wrong value (the command's message, options spelled as keywords), MemoryError for a memory too
// large for this machine, IndexError for a pattern's index out of range.
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "boltzmann.h"
#include "cluster.h"
#include "docstrings.h"
#include "experiments.h"
#include "kernels/kernels.h"
#include "memory.h"
#include "numbers.h"
#include "patterns.h"
#include "values.h"

namespace py = pybind11;
using namespace bindings;

// The compiled half of the hopfield package (hopfield/__init__.py gathers it with the plots and
// the examples); its classes say they are hopfield's, as the user meets and pickles them.
PYBIND11_MODULE(_core, m)
{
    // As the command does, a set of kernels forced by HOPFIELD_VECTORS that this processor cannot
    // run is refused rather than replaced.
    if (const std::string& problem = hopfield::VectorsProblem(); !problem.empty()) throw py::import_error(problem);
    m.doc() = docs::kModule;
    // Each call's docstring begins with its own signature (docstrings.h); pybind11's would name
    // the C++ type of every parameter.
    py::options signatures;
    // The options object restores pybind11's earlier settings when it is destroyed, so it has to
    // live as a named local until the end of the module's body; as a temporary it would lapse
    // before the first def. The inner blocks below nest their own objects in the same way, and
    // each ends with its block.
    signatures.disable_function_signatures();
    m.attr("__version__") = HOPFIELD_VERSION;
    // PyDict_Type is a static object of the interpreter and this code owns no reference to it, so
    // the handle is borrowed, which adds a reference. Stealing it would drop a reference that was
    // never taken.
    const py::object dict_type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(&PyDict_Type));
    // The namespace dict for the three-argument type() call below: what is put in here becomes the
    // attributes of the Result class, as the body of a Python class statement would.
    py::dict body;
    body["__doc__"] = docs::kResult;
    // type() would otherwise take the module's name from whatever frame is running the import.
    // Pickle looks a class up by its module and name, so a pickled Result is found again as
    // hopfield.Result.
    body["__module__"] = "hopfield";
    // A bare built-in function placed in a class does not bind self when it is looked up on an
    // instance. is_method makes pybind11 wrap it so that result.frame() passes the result along;
    // its scope is None because the class does not exist yet.
    body["frame"] = py::cpp_function(
        [](const py::object& self) {
            // The table is an attribute of the result, not one of its dict items, so iterating
            // over the result shows the record's fields alone. recall_many, for one, attaches its
            // columns this way after the result is built. A result whose columns are None raises
            // ValueError here, before pandas is looked for.
            if (self.attr("columns").is_none()) Raise(PyExc_ValueError, "this result has no table to make a frame of");
            // pandas is imported when frame() is called and not when the module loads, so only
            // those who ask for a frame need it installed. A failed import reaches the caller as
            // Python's own ImportError.
            return py::module_::import("pandas").attr("DataFrame")(self.attr("columns"));
        },
        py::is_method(py::none()), "the table's columns as a pandas DataFrame (pandas must be installed)");
    // Result is made as an ordinary Python subclass of dict: a plain dict takes no attributes,
    // while an instance of such a subclass does, and columns relies on that. It still indexes,
    // iterates and compares as a dict.
    m.attr("Result") = py::module_::import("builtins").attr("type")("Result", py::make_tuple(dict_type), body);
    result_class = m.attr("Result");

    py::class_<Patterns> patterns_class(m, "Patterns", docs::kPatterns);
    {
        py::options quiet;  // as Memory's constructor, below
        quiet.disable_function_signatures();
        // pybind11 tries overloads in the order they are defined. The one with named parameters
        // must come first, since the second accepts any positional and keyword arguments at all
        // and would otherwise swallow every well-formed call.
        patterns_class
            .def(py::init(&MakePatterns), py::arg("names"), py::arg("array"), py::arg("shape") = py::none(),
                 "__init__(self, names, array, shape=None)\n--\n\nthe class's doc says what each takes")
            .def(py::init([](const py::args& args, const py::kwargs& keywords) -> Patterns* {
                // The lambda declares a return type to satisfy py::init but has no return
                // statement, so it depends on Misfit raising in every case. The names are those of
                // the py::arg list above and have to change along with it.
                Misfit("Patterns", {"names", "array", "shape"}, args, keywords);
            }));
    }
    // Python can hold an instance whose __init__ never ran, from Patterns.__new__(Patterns) or a
    // subclass that skips the base constructor. The accessors therefore take the Python object and
    // go through Made, or Live for a member function, before touching the C++ value. A new
    // accessor bound directly to a member would bypass that check.
    patterns_class
        .def_property_readonly("names", [](const py::object& p) { return Made<Patterns>(p, "Patterns").names; }, "the patterns' names, in file order")
        .def_property_readonly("array", [](const py::object& p) { return Made<Patterns>(p, "Patterns").array; },
                               "P x N float64, read-only: -1/+1 for cells, the grays in [-1, 1] for images")
        .def_property_readonly("shape", Live(&Patterns::Shape, "Patterns"), "(rows, columns) of each pattern's grid")
        .def("image", [](const py::object& self, const py::handle& i) {
            const Patterns& p = Made<Patterns>(self, "Patterns");
            if (!IsWhole(i)) WrongType("image", "a pattern's index", i);
            // The range is tested on Python integers, before the cast, because an index such as
            // 10**30 does not fit a long long. Anything out of range becomes count, which the next
            // test rejects: with 3 patterns, -3 to 2 pass through unchanged, while 3, -4 and
            // 10**30 all become 3 and raise IndexError. With no patterns every index becomes 0,
            // which is refused as well.
            const long long count = static_cast<long long>(p.names.size()), k = Index(i) < py::int_(-count) || Index(i) >= py::int_(count) ? count : Index(i).cast<long long>();
            if (k < -count || k >= count) Raise(PyExc_IndexError, "image " + Repr(i) + ": there are " + std::to_string(count) + " patterns");
            // A negative k is left as it is, because numpy's own indexing counts it from the end:
            // of 3 patterns, -1 picks row 2. The row of N values is then laid out as rows x
            // columns.
            return Grid(p.array[py::int_(k)], p.rows, p.columns);
        }, py::arg("i"), "image(self, i)\n--\n\npattern i as its rows x columns grid, for imshow")
        .def("__len__", [](const py::object& p) { return Made<Patterns>(p, "Patterns").names.size(); })
        .def("__repr__", [](const py::object& self) -> std::string {
            // repr is called by debuggers, by the interactive prompt and on half-built objects, so
            // it answers with a text where the other methods raise. The cast to the C++ type comes
            // only after this test. A made one with 3 patterns of 5 x 5 cells reads <Patterns: 3
            // of (5, 5)>.
            if (!IsMade(self)) return "<Patterns: never made>";
            const Patterns& p = self.cast<const Patterns&>();
            return "<Patterns: " + std::to_string(p.names.size()) + " of " + Repr(p.Shape()) + ">";
        })
        .def(py::pickle([](const py::object& self) {
                            const Patterns& p = Made<Patterns>(self, "Patterns");
                            // The order of these three items is the pickle's format: the loader
                            // below passes them by position to MakePatterns as names, array and
                            // shape. Reordering them here alone would break pickles already
                            // written.
                            return py::make_tuple(p.names, p.array, p.Shape());
                        },
                        [](const py::tuple& t) {
                            if (t.size() != 3) Raise(PyExc_ValueError, "not the state of a pickled hopfield.Patterns");
                            // A restored object is built by the same function as the constructor
                            // uses, so it is put through the same steps as one made from Python,
                            // and whatever is derived from the shape is worked out anew rather
                            // than stored.
                            return MakePatterns(t[0], t[1], t[2]);
                        }));
    m.def("load", &Load, docs::kLoad);
    py::class_<Memory> memory_class(m, "Memory", docs::kMemory);
    {
        // The constructor's own signature, written out, and one that takes what fits it not and
        // says why; pybind11's signatures of the two would read as two ways to make a memory.
        py::options quiet;
        quiet.disable_function_signatures();
        // All seventeen parameters are plain handles, so the compiler cannot notice two of them
        // swapped: the py::arg names must follow the order of Memory's constructor exactly.
        // Handles accept any object, None included, so a wrong type still lands in this overload
        // and is reported by SetKeywords under its keyword. Only the count and names of arguments
        // decide the match: a third positional argument or an unknown keyword falls to the second
        // overload.
        memory_class
            .def(py::init<const py::handle&, const py::handle&, const py::handle&, const py::handle&, const py::handle&, const py::handle&,
                          const py::handle&, const py::handle&, const py::handle&, const py::handle&, const py::handle&, const py::handle&,
                          const py::handle&, const py::handle&, const py::handle&, const py::handle&, const py::handle&>(),
                 py::arg("patterns"), py::arg("rule") = "hebb", py::kw_only(), py::arg("names") = py::none(),
                 py::arg("shape") = py::none(), py::arg("degree") = py::none(), py::arg("beta") = py::none(),
                 py::arg("sequence") = py::none(), py::arg("delay") = py::none(), py::arg("order") = py::none(),
                 py::arg("activity") = py::none(), py::arg("threshold") = py::none(), py::arg("margin") = py::none(),
                 py::arg("max_epochs") = py::none(), py::arg("clip") = py::none(), py::arg("connections") = py::none(),
                 py::arg("dilution") = py::none(), py::arg("seed") = py::none(),
                 "__init__(self, patterns, rule='hebb', *, names=None, shape=None, degree=None, beta=None, sequence=None, delay=None, "
                 "order=None, activity=None, threshold=None, margin=None, max_epochs=None, clip=None, connections=None, dilution=None, "
                 "seed=None)\n--\n\nthe class's doc says what each takes")
            .def(py::init([](const py::args& args, const py::kwargs& keywords) -> Memory* {
                // The star stands where py::kw_only stands above, marking the names after it as
                // keyword-only. A parameter added to the constructor belongs in three places here:
                // the py::arg list, the written signature and this list.
                Misfit("Memory", {"patterns", "rule", "*", "names", "shape", "degree", "beta", "sequence", "delay", "order", "activity", "threshold",
                                  "margin", "max_epochs", "clip", "connections", "dilution", "seed"},
                       args, keywords);
            }));
    }
    // recall, recall_many, map and beta_sweep declare only their leading arguments; other keywords
    // arrive in their kwargs and are checked against the option lists in Memory, so a new option
    // for a run is added there and not here. The activity and threshold properties show the values
    // in use, while pickling keeps those given, so that a reloaded memory which chose its own
    // chooses again.
    memory_class
        .def_static("from_weights", &Memory::FromWeights, py::arg("weights"), py::arg("patterns"), py::kw_only(), py::arg("names") = py::none(),
                    py::arg("shape") = py::none(), docs::kFromWeights)
        .def("recall", Live(&Memory::Recall, "Memory"), py::arg("start"), docs::kRecall)
        .def("recall_many", Live(&Memory::RecallMany, "Memory"), py::arg("starts"), py::kw_only(), py::arg("trials") = py::none(), docs::kRecallMany)
        .def("map", Live(&Memory::Map, "Memory"), docs::kMap)
        .def("beta_sweep", Live(&Memory::BetaSweep, "Memory"), py::arg("start"), py::arg("beta") = "0.01:100:1.6", docs::kBetaSweep)
        .def("energy", Live(&Memory::Energy, "Memory"), py::arg("state"), docs::kEnergy)
        .def("overlaps", Live(&Memory::Overlaps, "Memory"), py::arg("state"), docs::kOverlaps)
        .def("image", Live(&Memory::Image, "Memory"), py::arg("state"), "image(self, state)\n--\n\na state as the memory's rows x columns grid, for imshow")
        .def_property_readonly("weights", Live(&Memory::Weights, "Memory"), docs::kWeights)
        .def_property_readonly("patterns", Live(&Memory::Stored, "Memory"), "the stored patterns, as hopfield.load gives them")
        .def_property_readonly("pattern_overlaps", Live(&Memory::PatternOverlaps, "Memory"),
                               "the stored patterns' overlaps with one another, P x P (read-only float64), as overlaps() measures a "
                               "state: 1 on the diagonal; the crosstalk that limits a memory of correlated patterns")
        .def_property_readonly("names", Live(&Memory::Names, "Memory"), "the patterns' names")
        .def_property_readonly("shape", Live(&Memory::Shape, "Memory"), "(rows, columns) of each pattern's grid")
        .def_property_readonly("rule", Live(&Memory::Rule, "Memory"), "the learning rule")
        .def_property_readonly("degree", Live(&Memory::Degree, "Memory"), "the dense rule's degree")
        .def_property_readonly("beta", Live(&Memory::BetaValue, "Memory"), "the modern rule's beta; None for 1/sqrt(N)")
        .def_property_readonly("sequence", Live(&Memory::Sequence, "Memory"), "held notes' lambda; None for none")
        .def_property_readonly("delay", Live(&Memory::Delay, "Memory"), "held notes' delay, in steps (sync) or sweeps; None without held notes")
        .def_property_readonly("activity", Live(&Memory::ActivityUsed, "Memory"), "the covariance rule's a, as learned; None for the other rules")
        .def_property_readonly("threshold", Live(&Memory::ThresholdUsed, "Memory"), "the covariance rule's theta, as used; None for the other rules")
        .def_property_readonly("margin", Live(&Memory::MarginGiven, "Memory"), "the perceptron rule's margin as given; None for 0 or another rule")
        .def_property_readonly("clip", Live(&Memory::Clip, "Memory"), "whether the weights are clipped to their signs times one scale")
        .def_property_readonly("connections", Live(&Memory::Connections, "Memory"), "the fraction of connections kept; None for all")
        .def_property_readonly("dilution", Live(&Memory::DilutionGiven, "Memory"), "how they were kept, symmetric or asymmetric; None for all")
        .def_property_readonly("learning", Live(&Memory::Learning, "Memory"),
                               "the perceptron rule's learning: a dict of margin, epochs (the slowest row's), max_epochs and rows_short "
                               "(the neurons whose row never passed the margin); None for the other rules")
        .def_property_readonly("activities", Live(&Memory::Activities, "Memory"), "each pattern's fraction of cells on")
        .def_property_readonly("mean_activity", Live(&Memory::MeanActivity, "Memory"), "the fraction of all the patterns' cells on")
        .def("__repr__", [](const py::object& self) -> std::string {
            // Names and Shape read through the learned patterns, which an instance that was never
            // constructed does not have, so the answer for that case is given before the cast.
            if (!IsMade(self)) return "<Memory: never made>";
            const Memory& memory = self.cast<const Memory&>();
            return "<Memory: " + memory.Rule() + ", " + numbers::Counted(memory.Names().size(), "pattern") + " of " + Repr(memory.Shape()) + ">";
        })
        .def(py::pickle([](const py::object& self) { return Made<Memory>(self, "Memory").State(); }, &MemoryFromState));
    m.def("capacity", &CapacityCall, py::arg("neurons"), py::arg("count") = "10:200:10", py::kw_only(), py::arg("progress") = false,
          py::arg("client") = py::none(), docs::kCapacity);
    // What a call whose arguments fit none of its parameters meets, after the call itself. Its
    // signature is left out of the docstring, which stays the call's own.
    const auto misfit = [&m](const char* name, std::vector<std::string> parameters) {
        py::options quiet;
        quiet.disable_function_signatures();
        // Defining a name the module already has adds an overload behind the earlier one, so
        // misfit must be called after the def it backs. The lambda outlives this function: it
        // holds its own copy of the parameter list but only the pointer to the name, which must
        // therefore be a string literal, as it is in each call below.
        m.def(name, [name, parameters](const py::args& args, const py::kwargs& keywords) -> py::object { Misfit(name, parameters, args, keywords); });
    };
    // The names from trials onward have no py::arg in the def above; they are listed so that the
    // message about a misfitting call can take account of them too.
    misfit("capacity", {"neurons", "count", "*", "progress", "client", "trials", "noise", "rule", "degree", "beta", "update", "tie", "states",
                        "max_steps", "seed", "activity", "threshold", "margin", "max_epochs", "clip", "connections", "dilution"});
    // No misfit overload backs this call, so arguments that do not fit its parameters meet
    // pybind11's own TypeError.
    m.def("boltzmann", &BoltzmannCall, py::arg("patterns"), py::arg("hidden"), py::kw_only(), py::arg("progress") = false, docs::kBoltzmann);
    py::class_<Boltzmann>(m, "Boltzmann", docs::kBoltzmannClass)
        .def(py::init<const py::handle&, const py::kwargs&>(), py::arg("hidden"),
             "__init__(self, hidden, *, connect=None, method=None, cd=None, epochs=None, rate=None, seed=None)\n--\n\nthe class's doc says what each takes")
        .def(
            "fit",
            [](const py::object& self, const py::handle& patterns, const py::handle& epochs, bool progress) {
                // Called for its check alone: it raises if the machine was never constructed, and
                // its result is not used.
                Made<Boltzmann>(self, "Boltzmann");
                // Fit changes the machine in place, so self is cast to a mutable reference. The
                // same Python object is then returned, not a copy, which lets calls be chained, as
                // in Boltzmann(3).fit(p).sample().
                self.cast<Boltzmann&>().Fit(patterns, epochs, progress);
                return self;
            },
            py::arg("patterns"), py::arg("epochs") = py::none(), py::kw_only(), py::arg("progress") = false,
            "fit(self, patterns, epochs=None, *, progress=False)\n--\n\ntrains for epochs more; returns the machine")
        .def("sample", Live(&Boltzmann::Sample, "Boltzmann"), py::arg("count") = 10, py::kw_only(), py::arg("sweeps") = 1,
             py::arg("start") = py::none(), py::arg("clamp") = py::none(), py::arg("seed") = py::none(),
             "sample(self, count=10, *, sweeps=1, start=None, clamp=None, seed=None)\n--\n\ncount visible states of one Gibbs chain")
        .def("log_likelihood", Live(&Boltzmann::LogLikelihood, "Boltzmann"), py::arg("patterns"),
             "log_likelihood(self, patterns)\n--\n\nthe patterns' mean ln p(v); None where it cannot be summed")
        .def("hidden", Live(&Boltzmann::Hidden, "Boltzmann"), py::arg("patterns"),
             "hidden(self, patterns)\n--\n\neach hidden unit's mean with the visible units clamped to each pattern")
        .def_property_readonly("weights", Live(&Boltzmann::Weights, "Boltzmann"), "(V + H) x (V + H), visible first; None before fit")
        .def_property_readonly("biases", Live(&Boltzmann::Biases, "Boltzmann"), "V + H; None before fit")
        .def_property_readonly("curve", Live(&Boltzmann::Curve, "Boltzmann"), "the log-likelihood after each epoch learned")
        .def_property_readonly("visible", Live(&Boltzmann::Visible, "Boltzmann"), "the visible units; None before fit")
        .def_property_readonly("hidden_units", Live(&Boltzmann::HiddenUnits, "Boltzmann"), "the hidden units")
        .def_property_readonly("method", Live(&Boltzmann::Method, "Boltzmann"), "exact, sample or cd")
        .def_property_readonly("connect", Live(&Boltzmann::Connect, "Boltzmann"), "the plan of connections")
        .def("__repr__", [](const py::object& self) -> std::string {
            // The cast is evaluated only in the branch where the instance is made, so printing one
            // that never was stays free of exceptions.
            return IsMade(self) ? self.cast<const Boltzmann&>().Repr() : "<Boltzmann: never made>";
        })
        .def(py::pickle([](const py::object& self) { return Made<Boltzmann>(self, "Boltzmann").State(); }, &Boltzmann::FromState));
    m.def("phase", &PhaseCall, py::arg("neurons"), py::arg("load"), py::arg("temperature"), py::kw_only(),
          py::arg("progress") = false, py::arg("client") = py::none(), docs::kPhase);
    // rule, trials, sweeps and seed are not named in the def above, as with capacity's longer
    // list.
    misfit("phase", {"neurons", "load", "temperature", "*", "progress", "client", "rule", "trials", "sweeps", "seed"});
    // What a cluster's workers run for capacity(client=...) and phase(client=...), sent to them
    // by name (a function of an extension module cannot be pickled): not for calling.
    py::class_<ClusterWork>(m, "_ClusterWork")
        .def("__call__", &ClusterWork::Run)
        // What Dask names the tasks by, on its dashboard: "hopfield.capacity-<id>".
        .def("__repr__", [](const ClusterWork& work) { return "hopfield." + work.experiment; })
        .def(py::pickle([](const ClusterWork& work) { return py::make_tuple(work.experiment); },
                        [](const py::tuple& state) { return ClusterWork{bindings::Text(state[0], "ClusterWork")}; }));
    // Tests make tasks small, so that rows split and gather at the sizes a test runs.
    m.def("_set_task_work", &SetTaskWork, py::arg("work"), "sets the work a cluster's task gets; returns the old");
    // seed and trial have fixed defaults, so leaving them out is the same call as seed=1, trial=0;
    // no fresh seed is drawn for each call.
    m.def("random_patterns", &RandomPatterns, py::arg("count"), py::arg("neurons"), py::kw_only(), py::arg("seed") = 1,
          py::arg("trial") = 0, docs::kRandomPatterns);
    misfit("random_patterns", {"count", "neurons", "*", "seed", "trial"});
    m.def("checkerboard", &Checkerboard, py::arg("rows"), py::arg("columns"),
          "checkerboard(rows, columns)\n--\n\none pattern named checkerboard: rows x columns cells of -1 and +1, +1 at (0, 0)");
    // This has to follow the three class definitions, since it looks them up on the module by
    // name. Pickle records a class as module plus name, so these are stored as hopfield's and
    // loading one, in a cluster's worker too, imports hopfield. The package must therefore expose
    // each under the same name, _ClusterWork included.
    for (const char* name : {"Patterns", "Memory", "_ClusterWork"}) m.attr(name).attr("__module__") = "hopfield";
    // As with random_patterns, a call without seed is the call with seed=1. seed is keyword-only,
    // so that it cannot be mistaken for k in a positional call.
    m.def("flip", &Flip, py::arg("state"), py::arg("k"), py::kw_only(), py::arg("seed") = 1, docs::kFlip);
}
