/*
 * Carries values across the border between Python and C++, and turns failures into Python
 * exceptions. On the way in, arguments are checked strictly and copied or converted; a misfit ends
 * in one of the raising functions, which do not return, so callers need no test of the result. On
 * the way out, a record becomes a dict through two functions that call each other for nested
 * values, and a table may also be turned into columns. The code here works on Python objects, so
 * the interpreter lock must be held. The result class has to be set before the first result is
 * built.
 */
#include "values.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include "command.h"
#include "numbers.h"
#include "patterns.h"

namespace bindings {

// ---- Errors -------------------------------------------------------------------------------------

[[noreturn]] void Raise(PyObject* kind, const std::string& message)
{
    // The error must be set before the throw, because the exception object picks up the pending
    // Python error when it is constructed. The message passes as a C string and so ends at its
    // first null byte.
    PyErr_SetString(kind, message.c_str());
    throw py::error_already_set();
}

// Only the status for "too large" becomes MemoryError; every other failure is a ValueError. The
// message goes through KeywordSpelling first.
[[noreturn]] void Raise(const Failure& failure)
{
    Raise(failure.status == kStatusTooLarge ? PyExc_MemoryError : PyExc_ValueError, KeywordSpelling(failure.message));
}

std::string Repr(const py::handle& value) { return py::repr(value).cast<std::string>(); }

std::string TypeName(const py::handle& value);

// Explains a call whose arguments did not fit. The first unknown keyword is reported by itself,
// with a near name if Nearest finds one. If all keywords are known, the parameters are set against
// the types received: parameters a and b called with (1, b="x") give "(a, b) does not take (int,
// b=str)".
[[noreturn]] void Misfit(const char* call, const std::vector<std::string>& parameters, const py::args& args, const py::kwargs& keywords)
{
    std::vector<std::string> names;
    // The star is a mark in the signature, not a name, so it must be neither accepted as a keyword
    // nor suggested as one. It still shows in the signature printed below.
    for (const std::string& parameter : parameters)
        if (parameter != "*") names.push_back(parameter);
    for (const auto& [key, value] : keywords) {
        const std::string keyword = Text(key, "a keyword");
        if (std::find(names.begin(), names.end(), keyword) != names.end()) continue;
        const std::string meant = Nearest(keyword, names);
        Raise(PyExc_TypeError, std::string(call) + "() got an unexpected keyword argument '" + keyword + "'" +
                                   (meant.empty() ? "" : "; did you mean " + meant + "?"));
    }
    std::string takes;
    for (const std::string& parameter : parameters) takes += (takes.empty() ? "" : ", ") + parameter;
    std::string given;
    for (const py::handle& arg : args) given += (given.empty() ? "" : ", ") + TypeName(arg);
    for (const auto& [key, value] : keywords) given += (given.empty() ? "" : ", ") + Text(key, "a keyword") + "=" + TypeName(value);
    Raise(PyExc_TypeError, std::string(call) + "(" + takes + ") does not take (" + given + ")");
}

// The value must already be a str. The UTF-8 bytes belong to the Python object, so they are copied
// out, by size and not up to a null byte, which keeps nulls inside the text.
std::string Text(const py::handle& text, const std::string& argument)
{
    Py_ssize_t size = 0;
    const char* bytes = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (bytes == nullptr) {
        PyErr_Clear();
        Raise(PyExc_ValueError, argument + ": " + Repr(text) + " holds a lone surrogate, which is no character");
    }
    return {bytes, static_cast<std::size_t>(size)};
}

std::string TypeName(const py::handle& value) { return py::type::handle_of(value).attr("__name__").cast<std::string>(); }

// Gives both the type and the value: "A" passed as names ends in "not str ('A')".
[[noreturn]] void WrongType(const std::string& argument, const std::string& takes, const py::handle& value)
{
    Raise(PyExc_TypeError, argument + " takes " + takes + ", not " + TypeName(value) + " (" + Repr(value) + ")");
}

// numpy is imported on the first call, and its names are kept for all later ones. The object is
// deliberately never deleted: dropping its references during static destruction could touch an
// interpreter that is already gone.
const Numpy& NumpyNames()
{
    static const Numpy* names = [] {
        const py::module_ numpy = py::module_::import("numpy");
        return new Numpy{numpy, numpy.attr("integer"), numpy.attr("floating"), numpy.attr("ma").attr("MaskedArray"), numpy.attr("asarray")};
    }();
    return *names;
}

// A whole number as Python has them: int or a numpy integer, never bool (nor an array of one).
bool IsWhole(const py::handle& value)
{
    // Python's bool is a subclass of int, so it is excluded first; True would otherwise count as
    // 1.
    return !py::isinstance<py::bool_>(value) &&
           (py::isinstance<py::int_>(value) || py::isinstance(value, NumpyNames().integer));
}
// A whole number's value, as Python's operator.index takes it.
py::int_ Index(const py::handle& value) { return py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr())); }
// A numpy float64 is also a Python float, but a float32 is not, hence the extra test for numpy's
// floating types. Bools are refused here too, through IsWhole.
bool IsReal(const py::handle& value) { return IsWhole(value) || py::isinstance<py::float_>(value) || py::isinstance(value, NumpyNames().floating); }

// ---- Arrays in ----------------------------------------------------------------------------------


// An array-like of numbers as float64, C order: anything numpy cannot make numbers of, or would
// lose part of (complex values, a masked array's mask), is a TypeError naming the argument.
Doubles Numbers(const py::handle& given, const std::string& argument)
{
    const Numpy& numpy = NumpyNames();
    const std::string takes = "an array of numbers";
    // numpy would wrap these in an array of text or objects. Refusing them first lets the message
    // show the value that was passed.
    if (given.is_none() || py::isinstance<py::str>(given) || py::isinstance<py::bytes>(given) || py::isinstance<py::dict>(given))
        WrongType(argument, takes, given);
    // This has to come before asarray, which drops the mask and would let the hidden values
    // through as ordinary numbers.
    if (py::isinstance(given, numpy.masked))
        Raise(PyExc_TypeError, argument + " takes an array of numbers, not a masked array: fill its mask first (array.filled(-1))");
    py::object array;
    try {
        // Whatever numpy raises, for instance on nested lists it cannot shape, becomes a TypeError
        // that names the argument and keeps numpy's own words.
        array = numpy.asarray(given);
    } catch (py::error_already_set& e) {
        Raise(PyExc_TypeError, argument + " takes an array of numbers, not " + TypeName(given) + ": " + py::str(e.value()).cast<std::string>());
    }
    // The kind is tested before the conversion to float64, which could otherwise discard an
    // imaginary part or parse text as numbers. Bools, signed and unsigned integers and floats
    // pass.
    const std::string kind = array.attr("dtype").attr("kind").cast<std::string>();
    if (kind == "c") Raise(PyExc_TypeError, argument + " takes real numbers, not complex ones (take the real part, or the absolute value, first)");
    if (kind != "b" && kind != "i" && kind != "u" && kind != "f")
        Raise(PyExc_TypeError, argument + " takes an array of numbers, not an array of " + py::str(array.attr("dtype")).cast<std::string>());
    return Doubles::ensure(array);
}

// Written as Python writes a tuple: (12,) for one dimension, (2, 12) for two, () for none.
std::string ShapeText(const py::array& array)
{
    std::string text = "(";
    for (py::ssize_t d = 0; d < array.ndim(); ++d) text += (d ? ", " : "") + std::to_string(array.shape(d));
    return text + (array.ndim() == 1 ? ",)" : ")");
}

// Reads size() values straight from the buffer, which relies on the array being contiguous. The
// result is a copy that callers may change.
std::vector<double> Flat(const Doubles& array) { return std::vector<double>(array.data(), array.data() + array.size()); }

// A state of the memory's neurons: N values, or its rows x columns grid; never flattened from
// another shape.
std::vector<double> StateValues(const py::handle& given, const std::string& argument, std::size_t rows, std::size_t columns)
{
    // One pattern picked from Patterns (letters["A"]) is that pattern's values.
    if (py::isinstance<Patterns>(given)) {
        const Patterns& picked = Made<Patterns>(given, "Patterns");
        // There is one name for each pattern, so the names give the count. The hint uses the first
        // real name where there is one.
        if (picked.names.size() != 1)
            Raise(PyExc_ValueError, argument + ": " + numbers::Counted(picked.names.size(), "pattern") +
                                        " where a state is one (pick it: patterns[\"" + (picked.names.empty() ? "A" : picked.names[0]) + "\"])");
        // Row 0 of the P x N array is a plain numpy array, so this calls itself just once, and the
        // row's length is checked like that of other states.
        return StateValues(picked.array[py::int_(0)], argument, rows, columns);
    }
    const Doubles array = Numbers(given, argument);
    // For a 3 x 4 memory, the shapes (12,) and (3, 4) fit. (4, 3) and (1, 12) are refused although
    // they also hold 12 values, since their layout is not the memory's.
    const bool fits = (array.ndim() == 1 && static_cast<std::size_t>(array.shape(0)) == rows * columns) ||
                      (array.ndim() == 2 && static_cast<std::size_t>(array.shape(0)) == rows &&
                       static_cast<std::size_t>(array.shape(1)) == columns);
    if (!fits)
        Raise(PyExc_ValueError, argument + ": an array of shape " + ShapeText(array) + " is no state of this memory, whose states are " +
                                    std::to_string(rows * columns) + " values or " + std::to_string(rows) + " x " +
                                    std::to_string(columns));
    return Flat(array);
}

// ---- Records out --------------------------------------------------------------------------------


py::object ToPython(tasks::Value&& value);

// Empties the record as it goes, so the caller must not read it afterwards. The dict keeps the
// order of the fields.
py::dict ToDict(tasks::Record&& record)
{
    py::dict out;
    for (tasks::Field& field : record) out[py::str(field.name)] = ToPython(std::move(field.value));
    return out;
}

// The branch is picked at compile time from the exact type held, so a bool is not mistaken for an
// integer. Records, tables and lists lead back here for their contents, and a type not named in
// the chain goes to ArrayOf.
py::object ToPython(tasks::Value&& value)
{
    return std::visit(
        [](auto&& v) -> py::object {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, tasks::Null>) return py::none();
            else if constexpr (std::is_same_v<V, bool>) return py::bool_(v);
            else if constexpr (std::is_same_v<V, std::int64_t>) return py::int_(v);
            else if constexpr (std::is_same_v<V, tasks::Real>) return py::float_(v.value);
            else if constexpr (std::is_same_v<V, std::string>) return py::str(v);
            else if constexpr (std::is_same_v<V, tasks::Names>) return py::cast(v);
            else if constexpr (std::is_same_v<V, tasks::Record>) return ToDict(std::move(v));
            else if constexpr (std::is_same_v<V, tasks::Table>) {
                py::list rows;
                for (tasks::Record& row : v.rows) rows.append(ToDict(std::move(row)));
                return rows;
            } else if constexpr (std::is_same_v<V, tasks::List>) {
                py::list items;
                for (tasks::Item& item : v.items) items.append(ToPython(std::move(item.value)));
                return items;
            } else return ArrayOf(std::move(v));
        },
        std::move(value));
}

// A table's rows as columns, one each: numbers as one array (float64 with NaN for null, int64,
// bool), cells as one array of rows, the rest as lists.
py::dict Columns(const tasks::Table& table)
{
    py::dict columns;
    // The column names come from the first row, so a table without rows has no columns to name.
    if (table.rows.empty()) return columns;
    const py::module_ numpy = py::module_::import("numpy");
    // Fields are matched by position, with the name taken from the first row, so each row must
    // hold the same fields in the same order.
    for (std::size_t f = 0; f < table.rows.front().size(); ++f) {
        const std::string& name = table.rows.front()[f].name;
        // Each flag starts true and a row can only clear it. As there is at least one row, no two
        // can both remain true. Integers mixed with nulls clear all four, and that column becomes
        // a list with None in the gaps.
        bool reals = true, wholes = true, bools = true, cells = true;
        for (const tasks::Record& row : table.rows) {
            const tasks::Value& value = row[f].value;
            reals = reals && (std::holds_alternative<tasks::Real>(value) || std::holds_alternative<tasks::Null>(value));
            wholes = wholes && std::holds_alternative<std::int64_t>(value);
            bools = bools && std::holds_alternative<bool>(value);
            cells = cells && std::holds_alternative<tasks::Cells>(value);
        }
        py::list items;
        for (const tasks::Record& row : table.rows) {
            // ToPython consumes its argument, and the table is still needed for the result's dict,
            // so it gets a copy.
            tasks::Value copy = row[f].value;
            // A null becomes NaN only in a column of reals: 0.5 and null give 0.5 and nan.
            // Elsewhere it is None.
            items.append(std::holds_alternative<tasks::Null>(copy) && reals ? py::float_(NAN) : ToPython(std::move(copy)));
        }
        if (reals) columns[py::str(name)] = numpy.attr("array")(items, "float64");
        else if (wholes) columns[py::str(name)] = numpy.attr("array")(items, "int64");
        else if (bools) columns[py::str(name)] = numpy.attr("array")(items, "bool");
        else if (cells) columns[py::str(name)] = numpy.attr("stack")(items);
        else columns[py::str(name)] = items;
    }
    return columns;
}

// The class of every result: a dict of the record's fields; a table's columns as .columns, and
// as a pandas DataFrame by .frame() where pandas is installed.
py::handle result_class;  // kept alive by the module, as hopfield.Result

// The columns are built first, because ToDict empties the record. With no table name, or none
// found in the record, .columns is None; a field that is found must hold a table, or std::get
// throws.
py::object Result(tasks::Record&& record, const char* table)
{
    py::object columns = py::none();
    if (table != nullptr)
        if (const tasks::Value* rows = tasks::Find(record, table)) columns = Columns(std::get<tasks::Table>(*rows));
    py::object result = result_class(ToDict(std::move(record)));
    result.attr("columns") = columns;
    return result;
}

std::string PathText(const py::handle& path, const char* argument)
{
    const py::object text = py::module_::import("os").attr("fspath")(path);
    // fspath may also return bytes, either given directly or from an object's __fspath__, and
    // those are refused.
    if (!py::isinstance<py::str>(text)) WrongType(argument, "a file's path (str or os.PathLike)", path);
    // As open() has it: the file system's bytes, a name that was not UTF-8 among them.
    std::string out = py::module_::import("os").attr("fsencode")(text).cast<std::string>();
    // C file functions stop at a null byte, so "a\0b" would open the file "a" instead.
    if (out.find('\0') != std::string::npos) Raise(PyExc_ValueError, std::string(argument) + ": embedded null byte");
    return out;
}

}  // namespace bindings
