/*
 * Writes task records as JSON, either whole or in pieces. JsonText converts a record through the
 * recursive ToJson overloads, while WriteWeightsJson and RecallJsonWriter hand out text as they go
 * and put the commas and brackets in by hand. A recall runs in three steps: the function from Keep
 * writes the heading and opens the states array, the function it returns writes one row per state,
 * and End closes the array and adds the remaining fields.
 */
#include "json.h"

#include <type_traits>
#include <variant>

namespace {

Json Written(double value, tasks::Written written) { return written == tasks::Written::number ? Number(value) : Json(value); }

template <typename T>
Json One(const tasks::Array<T>& array, T value)
{
    // Doubles follow the array's own choice of writing; other element types are widened to one
    // integer type.
    if constexpr (std::is_same_v<T, double>) return Written(value, array.written);
    else return static_cast<std::int64_t>(value);
}

template <typename T>
Json ArrayJson(const tasks::Array<T>& array)
{
    Json out = Json::array();
    if (!array.matrix) {
        for (T value : array.values) out.push_back(One(array, value));
        return out;
    }
    for (std::size_t r = 0; r < array.rows; ++r) {
        Json row = Json::array();
        // Values lie row by row: with 3 columns, row 1, column 2 is values[1 * 3 + 2], the sixth.
        for (std::size_t c = 0; c < array.columns; ++c) row.push_back(One(array, array.values[r * array.columns + c]));
        out.push_back(std::move(row));
    }
    return out;
}

// Declared ahead because records and values nest in each other, so the two overloads call one
// another.
Json ToJson(const tasks::Record& record);

Json ToJson(const tasks::Value& value)
{
    // The branches return different types, so the lambda names Json as its result; if constexpr
    // compiles only the branch that fits each alternative.
    return std::visit(
        [](const auto& v) -> Json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, tasks::Null>) return nullptr;
            else if constexpr (std::is_same_v<V, tasks::Real>) return Written(v.value, v.written);
            else if constexpr (std::is_same_v<V, tasks::Cells> || std::is_same_v<V, tasks::Counts> || std::is_same_v<V, tasks::Reals>)
                return ArrayJson(v);
            else if constexpr (std::is_same_v<V, tasks::Record>) return ToJson(v);
            else if constexpr (std::is_same_v<V, tasks::Table>) {
                Json rows = Json::array();
                for (const tasks::Record& row : v.rows) rows.push_back(ToJson(row));
                return rows;
            } else if constexpr (std::is_same_v<V, tasks::List>) {
                Json items = Json::array();
                for (const tasks::Item& item : v.items) items.push_back(ToJson(item.value));
                return items;
            } else return v;  // bool, integer, text, names
        },
        value);
}

Json ToJson(const tasks::Record& record)
{
    Json out = Json::object();
    // Assigned by name, so a repeated field name would keep its last value.
    for (const tasks::Field& field : record) out[field.name] = ToJson(field.value);
    return out;
}

}  // namespace

std::string JsonText(const tasks::Record& record) { return ToJson(record).dump() + "\n"; }

namespace {

// One field of an object, as ToJson(record).dump() writes it.
std::string FieldText(const tasks::Field& field) { return Json(field.name).dump() + ":" + ToJson(field.value).dump(); }

}  // namespace

void WriteWeightsJson(const Loaded& learned, const std::function<void(const std::string&)>& write)
{
    const hopfield::Memory& memory = *learned.memory;
    const std::vector<double> w = memory.Weights();
    const std::size_t n = memory.Neurons();
    std::string out = "{";
    // Every heading field can end in a comma because the weights always follow.
    for (const tasks::Field& field : WeightsHeading(learned)) out += FieldText(field) + ",";
    write(out + "\"weights\":[");
    // One row is turned into text at a time, so the text of all n * n weights is never held at
    // once. With n = 0 the array comes out empty.
    for (std::size_t i = 0; i < n; ++i) {
        Json row = Json::array();
        for (std::size_t j = 0; j < n; ++j) row.push_back(Number(w[i * n + j]));
        std::string piece = i ? "," : "";
        write(piece += row.dump());
    }
    write("]}\n");
}

KeepFor RecallJsonWriter::Keep()
{
    // Both functions capture this, so the writer must outlive them.
    return [this, recorded = recorder_.Keep()](const hopfield::Memory& memory, const Loaded& learned,
                                               const std::string& said) -> hopfield::Keep {
        hopfield::Keep keep = recorded(memory, learned, said);
        std::string out = "{";
        for (const tasks::Field& field : RecallHeading(memory, learned.file)) out += FieldText(field) + ",";
        write_(out + "\"states\":[");
        started_ = true;
        return [this, keep](std::span<const hopfield::Cell> state, double energy) {
            // The recorder gets the state as well, since End builds its record from it; the energy
            // goes there and not into the row.
            keep(state, energy);
            std::string row = first_ ? "[" : ",[";
            // Only the first row goes without a leading comma. Nothing here sets first_ back, so a
            // writer serves one recall.
            first_ = false;
            for (std::size_t i = 0; i < state.size(); ++i) {
                if (i > 0) row += ',';
                // Only the sign of a cell is written, which covers states of -1 and 1 as well as 0
                // and 1.
                row += state[i] > 0 ? "1" : state[i] < 0 ? "-1" : "0";
            }
            write_(row + "]");
        };
    };
}

std::string RecallJsonWriter::End(const Recalled& recalled)
{
    const tasks::Record record = recorder_.Record(recalled);
    std::string out = "]";
    bool after = false;
    for (const tasks::Field& field : record) {
        if (after) {
            out += ',';
            out += FieldText(field);
        }
        // Set after the test above, so "states" itself is skipped along with the fields before it,
        // which the heading and rows stand for. A record of a, states, b adds only b.
        after = after || field.name == "states";
    }
    return out + "}\n";
}
