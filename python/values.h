// What the bindings take from Python and give back: one exception for every mistake, numbers out
// of array-likes without letting numpy's guesses through, and each task's record as a dict whose
// arrays are the record's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>  // in every file of the module alike: it changes how lists and vectors convert

#include "record.h"
#include "tasks.h"

namespace bindings {

namespace py = pybind11;

// Raise the exception of this kind with the message; a task's failure as the command's status says:
// MemoryError for a memory too large, else ValueError, its options named as keywords.
[[noreturn]] void Raise(PyObject* kind, const std::string& message);
[[noreturn]] void Raise(const Failure& failure);
// TypeError: "ARGUMENT takes TAKES, not TYPE (REPR)".
[[noreturn]] void WrongType(const std::string& argument, const std::string& takes, const py::handle& value);
std::string Repr(const py::handle& value);
// What a call whose arguments fit none of its parameters raises: TypeError, naming a keyword it
// does not take (with the nearest it does) or the parameters it takes, never the values given
// (an array would fill the screen). parameters: the call's, in order, the keyword-only after "*".
[[noreturn]] void Misfit(const char* call, const std::vector<std::string>& parameters, const py::args& args, const py::kwargs& keywords);
// A str as UTF-8; one holding a lone surrogate, which UTF-8 cannot write, is a ValueError naming
// the argument.
std::string Text(const py::handle& text, const std::string& argument);

// numpy's names that every call looks at, looked up once (kept as long as the process lives).
struct Numpy {
    py::object module, integer, floating, masked, asarray;
};
const Numpy& NumpyNames();

// A whole number as Python has them: int or a numpy integer, never bool (nor an array of one); a
// real: that, a float or a numpy floating-point number. Index: a whole number's value.
bool IsWhole(const py::handle& value);
bool IsReal(const py::handle& value);
py::int_ Index(const py::handle& value);

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
// An array-like of numbers as float64, C order: anything numpy cannot make numbers of, or would
// lose part of (complex values, a masked array's mask), is a TypeError naming the argument.
Doubles Numbers(const py::handle& given, const std::string& argument);
std::vector<double> Flat(const Doubles& array);
// An array's shape as Python writes it: (3,), (4, 1).
std::string ShapeText(const py::array& array);
// A state of rows x columns neurons: N values, or the grid; never flattened from another shape.
std::vector<double> StateValues(const py::handle& given, const std::string& argument, std::size_t rows, std::size_t columns);

// An array of the record's as numpy's, without a copy: numpy owns its values from then on.
template <typename T>
py::array ArrayOf(tasks::Array<T>&& array)
{
    auto* values = new std::vector<T>(std::move(array.values));
    const py::capsule owner(values, [](void* held) { delete static_cast<std::vector<T>*>(held); });
    std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(array.rows)};
    if (array.matrix) shape.push_back(static_cast<py::ssize_t>(array.columns));
    return py::array_t<T>(shape, values->data(), owner);
}

// The class of every result, hopfield.Result (a dict), made by the module at its import.
extern py::handle result_class;
// A record as a Result; where it has a table (its field of that name), the table's columns too.
py::object Result(tasks::Record&& record, const char* table = nullptr);

// A file's path as Python's open() takes one: a str or an os.PathLike; a NUL byte in it is a
// ValueError, as open() says, where the C library would read the path up to it.
std::string PathText(const py::handle& path, const char* argument);

// An object of the module's as a bound method gets it, refused where it was never made: made by
// cls.__new__(cls) without __init__, or by a pickle whose state was never set, it has no C++ part
// (pybind11 would hand over memory that holds no object), and a method would read nothing. name
// is the class's, as Python spells it.
inline bool IsMade(const py::handle& self)
{
    return reinterpret_cast<py::detail::instance*>(self.ptr())->get_value_and_holder().holder_constructed();
}
template <typename Class>
const Class& Made(const py::handle& self, const char* name)
{
    if (!IsMade(self))
        Raise(PyExc_TypeError, std::string("this hopfield.") + name + " was never made (created without __init__): make one with hopfield." +
                                   name + "(...)");
    return self.cast<const Class&>();
}
// A const method of Class bound so: a TypeError for an object never made.
template <typename Class, typename Result, typename... Arguments>
auto Live(Result (Class::*method)(Arguments...) const, const char* name)
{
    return [method, name](const py::object& self, Arguments... arguments) -> Result {
        return (Made<Class>(self, name).*method)(std::forward<Arguments>(arguments)...);
    };
}

}  // namespace bindings
