// The module's patterns: read from files, given as arrays, drawn at random, flipped.
#include "patterns.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "calls.h"
#include "command.h"
#include "experiments/capacity.h"
#include "keywords.h"
#include "platform.h"
#include "values.h"

namespace bindings {

namespace {

// A str is iterable too, so it is refused before the loop; "AB" would otherwise pass as the two
// names "A" and "B". An empty list gives an empty vector, and the number of names is not compared
// with the number of patterns here.
std::vector<std::string> NamesOf(const py::handle& given)
{
    if (py::isinstance<py::str>(given) || !py::isinstance<py::iterable>(given)) WrongType("names", "a list of names, one a pattern", given);
    std::vector<std::string> names;
    for (const py::handle& name : given) {
        if (!py::isinstance<py::str>(name)) WrongType("names", "names (str)", name);
        names.push_back(Text(name, "names"));
    }
    return names;
}
// (rows, columns) as given: two whole numbers of at least 1.
std::pair<std::size_t, std::size_t> ShapeOf(const py::handle& given)
{
    if (!py::isinstance<py::tuple>(given) && !py::isinstance<py::list>(given)) WrongType("shape", "(rows, columns)", given);
    const py::sequence pair = py::reinterpret_borrow<py::sequence>(given);
    if (pair.size() != 2 || !IsWhole(pair[0]) || !IsWhole(pair[1])) WrongType("shape", "(rows, columns), two whole numbers", given);
    // Both sides become Python ints, so the range test below works at any size: 2**80 gets the
    // range message instead of failing in the cast.
    const py::int_ rows = Index(pair[0]);
    const py::int_ columns = Index(pair[1]);
    // With each side at most 2^30, rows times columns is at most 2^60, so the products formed
    // later cannot wrap in a 64-bit size_t.
    const py::int_ one(1), most(1 << 30);
    if (rows < one || columns < one || rows > most || columns > most)
        Raise(PyExc_ValueError, "shape: " + Repr(given) + " is not (rows, columns) of 1 to 1073741824 each");
    return {rows.cast<std::size_t>(), columns.cast<std::size_t>()};
}
// The name of pattern mu of an array: p0, p1, ...
std::string DefaultName(std::uint64_t mu)
{
    std::string name = "p";
    return name += std::to_string(mu);
}

}  // namespace

// The flag is cleared on the numpy array itself, not on a copy, so whoever holds the same array
// finds it locked as well. Fill the array first: mutable_data() throws once it is read-only.
py::array_t<double> ReadOnly(py::array_t<double> array)
{
    array.attr("setflags")(py::arg("write") = false);
    return array;
}

Patterns ToPatterns(const Loaded& loaded)
{
    // The patterns are laid end to end, with the write position carried from one to the next, so
    // each must hold exactly rows x columns values. Two patterns of 3 x 4 make a 2 x 12 array
    // whose second pattern starts at value 12.
    const std::size_t p = loaded.values.size(), n = loaded.file.rows * loaded.file.columns;
    py::array_t<double> array({static_cast<py::ssize_t>(p), static_cast<py::ssize_t>(n)});
    double* at = array.mutable_data();
    for (const hopfield::Reals& pattern : loaded.values) at = std::copy(pattern.begin(), pattern.end(), at);
    return {loaded.file.names, ReadOnly(array), loaded.file.rows, loaded.file.columns};
}

// Loading has two stages: the bytes of all the files are read first, on the calling thread, and
// are then parsed from memory. Either stage may fill the same failure, and each is checked before
// the next begins.
Patterns Load(const py::args& paths)
{
    if (paths.empty()) Raise(PyExc_TypeError, "load takes a file's path");
    Command command;
    for (const py::handle& path : paths) {
        if (!py::isinstance<py::str>(path) && !py::isinstance(path, py::module_::import("os").attr("PathLike")))
            WrongType("load", "a file's path", path);
        command.patterns.push_back(PathText(path, "load"));
    }
    // Read on this thread without the lock, as open() reads: a FIFO's wait is cut short by a
    // signal, whose Python handler runs then, and Ctrl-C raises KeyboardInterrupt.
    Failure failure;
    std::optional<std::vector<std::string>> read;
    {
        py::gil_scoped_release release;
        // The hook takes the interpreter lock back for as long as the signal check needs it. True
        // means that a Python handler raised, and that exception stays pending until it is looked
        // for after the read.
        give_up_read = [] {
            py::gil_scoped_acquire acquire;
            return PyErr_CheckSignals() != 0;
        };
        read = ReadBytesOfFiles(command, failure);
        give_up_read = nullptr;
    }
    // This comes before the test of the result, so that a pending KeyboardInterrupt reaches the
    // caller instead of a message about an unfinished read. It needs the lock, so it stands after
    // the scope that released it.
    if (PyErr_Occurred() != nullptr) throw py::error_already_set();
    if (!read) Raise(failure);
    // Parsing a large file takes seconds: on a thread of its own, so that Ctrl-C stops it.
    const std::optional<Loaded> loaded =
        Interruptible([&](const ProgressReport&) { return ReadPatternFiles(command, failure, &*read); });
    if (!loaded) Raise(failure);
    return ToPatterns(*loaded);
}




// Names and grid are first taken from the input itself, then settled against the arguments. Names
// that are given replace the input's own. A given shape replaces that of a Patterns, but must
// equal the last two dimensions of a 3-D array. The grid has to be final before the size check,
// and GivenPatterns then gets the result.
Loaded GivenLoaded(const py::handle& patterns, const py::handle& names, const py::handle& shape)
{
    std::vector<std::string> named;
    std::optional<std::pair<std::size_t, std::size_t>> grid;
    if (!shape.is_none()) grid = ShapeOf(shape);
    Doubles array;
    if (py::isinstance<Patterns>(patterns)) {
        const Patterns& read = patterns.cast<const Patterns&>();
        array = Doubles::ensure(read.array);
        named = read.names;
        if (!grid) grid = {read.rows, read.columns};
    } else {
        array = Numbers(patterns, "patterns");
        if (array.ndim() == 3) {
            const std::pair<std::size_t, std::size_t> own{static_cast<std::size_t>(array.shape(1)), static_cast<std::size_t>(array.shape(2))};
            if (grid && *grid != own)
                Raise(PyExc_ValueError, "shape: " + Repr(shape) + " is not the patterns' own, (" + std::to_string(own.first) + ", " +
                                            std::to_string(own.second) + ")");
            grid = own;
        } else if (array.ndim() != 2) {
            Raise(PyExc_ValueError, "patterns: a P x N array is needed (one pattern a row), or P x rows x columns; not shape " + ShapeText(array));
        }
        for (py::ssize_t mu = 0; mu < array.shape(0); ++mu) named.push_back(DefaultName(static_cast<std::uint64_t>(mu)));
    }
    // The values in one pattern: a 5 x 3 x 4 array and a 5 x 12 array both give 12. Only two or
    // three dimensions get this far.
    const std::size_t n = array.ndim() == 3 ? static_cast<std::size_t>(array.shape(1) * array.shape(2))
                                            : static_cast<std::size_t>(array.shape(1));
    // With no shape from either side, a pattern is taken as a single row of n values.
    if (!grid) grid = {1, n};
    // For 12 values a pattern, the shape (3, 4) passes and (3, 5) is refused, as 15 is not 12.
    if (grid->first * grid->second != n)
        Raise(PyExc_ValueError, "shape: " + std::to_string(grid->first) + " x " + std::to_string(grid->second) + " is not the " +
                                    std::to_string(n) + " values of each pattern");
    if (!names.is_none()) named = NamesOf(names);
    Failure failure;
    // The span points into the array's own buffer, so array must stay alive through the call. The
    // names are moved out and must not be read afterwards.
    auto loaded = GivenPatterns(std::span<const double>(array.data(), static_cast<std::size_t>(array.size())), std::move(named), grid->first, grid->second, failure);
    if (!loaded) Raise(failure);
    return std::move(*loaded);
}

// The arguments change order on the way to GivenLoaded. The result holds a newly filled array, so
// locking it does not lock the caller's.
Patterns MakePatterns(const py::handle& names, const py::handle& array, const py::handle& shape)
{
    return ToPatterns(GivenLoaded(array, names, shape));
}

// numpy raises ValueError unless there are rows x columns values. Where it can return a view, the
// result shares memory with the input and is read-only if the input is.
py::array Grid(const py::array& values, std::size_t rows, std::size_t columns)
{
    return values.attr("reshape")(py::make_tuple(rows, columns));
}

Patterns RandomPatterns(const py::handle& count, const py::handle& neurons, const py::handle& seed, const py::handle& trial)
{
    // Checks type and range while the value is still a Python int, so a negative or huge number is
    // refused before the cast to 64 bits. Both bounds are allowed.
    const auto whole = [](const py::handle& value, const char* argument, std::uint64_t low, std::uint64_t high) {
        if (!IsWhole(value)) WrongType(argument, "a whole number", value);
        const py::int_ number = Index(value);
        if (number < py::int_(low) || number > py::int_(high))
            Raise(PyExc_ValueError, std::string(argument) + ": " + Repr(value) + " is not a whole number from " + std::to_string(low) +
                                        " to " + std::to_string(high));
        return number.cast<std::uint64_t>();
    };
    const std::uint64_t p = whole(count, "count", 1, 1000000), n = whole(neurons, "neurons", 1, std::uint64_t{1} << 20);
    // As numpy takes a seed: None is fresh entropy, a numpy Generator gives the next draw of its own.
    std::uint64_t s = 0;
    if (seed.is_none()) {
        // One draw fills the upper 32 bits and the other the lower 32.
        std::random_device entropy;
        s = (std::uint64_t{entropy()} << 32) ^ entropy();
    } else if (py::isinstance(seed, NumpyNames().module.attr("random").attr("Generator"))) {
        // The upper bound is excluded, so it has to be 2^64 to reach every 64-bit seed. That does
        // not fit a uint64_t, so it is built as a Python int, 2^63 times 2. The draw advances the
        // caller's generator.
        s = seed.attr("integers")(0, py::int_(std::uint64_t{1} << 63).attr("__mul__")(2), py::arg("dtype") = "uint64").cast<std::uint64_t>();
    } else {
        s = whole(seed, "seed", 0, UINT64_MAX);
    }
    const std::uint64_t t = whole(trial, "trial", 0, (1u << 20) - 1);
    // The separate limits would still allow about 10^12 values. Exactly 10^9 passes, which is 8 GB
    // as float64.
    if (static_cast<double>(p) * static_cast<double>(n) > 1e9) Raise(PyExc_MemoryError, "count x neurons above 10^9 values: take fewer");
    const std::vector<hopfield::State> drawn = hopfield::TrialPatterns(p, n, s, t);
    py::array_t<double> array({static_cast<py::ssize_t>(p), static_cast<py::ssize_t>(n)});
    double* at = array.mutable_data();
    for (const hopfield::State& pattern : drawn) at = std::copy(pattern.begin(), pattern.end(), at);
    std::vector<std::string> names;
    for (std::uint64_t mu = 0; mu < p; ++mu) names.push_back(DefaultName(mu));
    return {names, ReadOnly(array), 1, n};
}

Patterns Checkerboard(const py::handle& rows, const py::handle& columns)
{
    // The sides go through the same checks as a shape argument, so their errors speak of "shape"
    // and show the pair.
    const auto [r, c] = ShapeOf(py::make_tuple(rows, columns));
    if (static_cast<double>(r) * static_cast<double>(c) > 1e9) Raise(PyExc_MemoryError, "rows x columns above 10^9 cells: take fewer");
    py::array_t<double> board({py::ssize_t{1}, static_cast<py::ssize_t>(r * c)});
    double* at = board.mutable_data();
    // The cells are written row by row, the sign following the parity of i + j: 2 x 3 gives +1 -1
    // +1, then -1 +1 -1.
    for (std::size_t i = 0; i < r; ++i)
        for (std::size_t j = 0; j < c; ++j) *at++ = (i + j) % 2 == 0 ? 1.0 : -1.0;
    return Patterns{{"checkerboard"}, ReadOnly(std::move(board)), r, c};
}

// The flips are made on a flat copy, so the caller's state is left as it was. Both keywords go
// through SetKeywords into the command that FlipValues reads.
py::array Flip(const py::handle& state, const py::handle& flips, const py::handle& seed)
{
    const Doubles array = Numbers(state, "state");
    Command command;
    py::kwargs keywords;
    keywords["flip"] = flips;
    keywords["seed"] = seed;
    std::vector<std::string> given;
    SetKeywords(command, keywords, {"flip", "seed"}, "flip", given);
    std::vector<double> values = Flat(array);
    // A 0/1 state (bool, or 0s and 1s with a 0 among them) flips 0 and 1; a -1/+1 state its signs.
    const py::object dtype = py::isinstance<py::array>(state) ? py::object(state.attr("dtype")) : py::object(py::none());
    // A bool array is binary even when it is all True, while a float array of nothing but ones
    // counts as a -1/+1 state. A list has no dtype and is judged by its values alone.
    const bool boolean = !dtype.is_none() && dtype.attr("kind").cast<std::string>() == "b";
    const bool binary = boolean || (std::all_of(values.begin(), values.end(), [](double v) { return v == 0.0 || v == 1.0; }) &&
                                    std::find(values.begin(), values.end(), 0.0) != values.end());
    // The values are changed to signs for the flip and back afterwards: 0 1 1 goes in as -1 1 1,
    // and if the first is flipped, 1 1 1 comes out.
    if (binary)
        for (double& v : values) v = v > 0.0 ? 1.0 : -1.0;
    Failure failure;
    if (!FlipValues(command, values, failure)) Raise(failure);
    if (binary)
        for (double& v : values) v = v > 0.0 ? 1.0 : 0.0;
    // The input's dimensions are kept, so a grid comes back as a grid.
    py::array_t<double> out(std::vector<py::ssize_t>(array.shape(), array.shape() + array.ndim()));
    std::copy(values.begin(), values.end(), out.mutable_data());
    // An array comes back as the kind it came in.
    if (!dtype.is_none()) return out.attr("astype")(dtype);
    // A list has no dtype to return to, so its result stays float64.
    return out;
}

}  // namespace bindings
