// Patterns as the module hands them over (names, a read-only P x N array, the grid's shape), and
// the calls that make them: load, Patterns(...), random_patterns, checkerboard, flip.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "tasks.h"

namespace bindings {

namespace py = pybind11;

struct Patterns {
    std::vector<std::string> names;
    py::array_t<double> array;  // P x N
    std::size_t rows = 1, columns = 0;

    py::tuple Shape() const { return py::make_tuple(rows, columns); }
};

// The array as it is, no longer writable.
py::array_t<double> ReadOnly(py::array_t<double> array);
Patterns ToPatterns(const Loaded& loaded);
// hopfield.load(path, ...): the patterns of the files.
Patterns Load(const py::args& paths);
// Patterns from an array (P x N, or P x rows x columns) with names and a shape where given.
Loaded GivenLoaded(const py::handle& patterns, const py::handle& names, const py::handle& shape);
Patterns MakePatterns(const py::handle& names, const py::handle& array, const py::handle& shape);
// values as rows x columns.
py::array Grid(const py::array& values, std::size_t rows, std::size_t columns);
Patterns RandomPatterns(const py::handle& count, const py::handle& neurons, const py::handle& seed, const py::handle& trial);
// One pattern, named checkerboard: +1 at (0, 0).
Patterns Checkerboard(const py::handle& rows, const py::handle& columns);
py::array Flip(const py::handle& state, const py::handle& flips, const py::handle& seed);

}  // namespace bindings
