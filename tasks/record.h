// A task's result as data: named fields in a fixed order, each of one type whatever its value, and
// every list of numbers kept whole as one array. The command writes a record as its JSON (the keys
// and numbers as they are here); the Python module hands it over as a dict of numpy arrays of the
// same dtype every time (cells int8, counts int64, reals float64).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tasks {

// How a real is written as JSON: as the double it is (1.0 as 1.0), or a whole one as an integer.
enum class Written { real, number };

// A real and how it is written.
struct Real {
    double value = 0.0;
    Written written = Written::number;
};

// An array of rows x columns values, row after row; a vector (one dimension) where !matrix.
template <typename T>
struct Array {
    std::vector<T> values;
    std::size_t rows = 0, columns = 0;
    bool matrix = false;
    Written written = Written::number;  // for reals
};
using Cells = Array<std::int8_t>;   // states and patterns
using Counts = Array<std::int64_t>; // whole numbers
using Reals = Array<double>;        // energies, overlaps, weights

struct Field;
using Record = std::vector<Field>;
using Names = std::vector<std::string>;
struct Null {};

// One field's value; Table is a list of records of the same fields (the rows of a sweep), List a
// list of values of one kind, some of which may be null (one match, or none, for each of many runs).
struct Table {
    std::vector<Record> rows;
};
struct Item;
struct List {
    std::vector<Item> items;
};
using Value = std::variant<Null, bool, std::int64_t, Real, std::string, Names, Cells, Counts, Reals, Record, Table, List>;
struct Item {
    Value value;
};

struct Field {
    std::string name;
    Value value;
};

// The field of this name, or null where the record has none.
const Value* Find(const Record& record, const std::string& name);

}  // namespace tasks
