// How hopfield writes for a program: JSON, whole numbers as integers, the rest as the shortest
// decimal that reads back the same.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "record.h"
#include "records.h"

using Json = nlohmann::ordered_json;

// A whole number as a JSON integer, anything else as a JSON real.
inline Json Number(double value)
{
    if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) return static_cast<std::int64_t>(value);
    return value;
}

// A task's record as one line of JSON, its fields in order.
std::string JsonText(const tasks::Record& record);

// The weights' record (WeightsHeading, then the matrix) handed to write a row at a time: byte for
// byte one line of JSON, without a copy of the matrix as text.
void WriteWeightsJson(const Loaded& learned, const std::function<void(const std::string&)>& write);

// A discrete run's record written as the run makes its states (write takes each piece): the fields
// before the states once the memory is known, each state as it comes, and End the fields after
// them: byte for byte JsonText of the whole record, without holding its states.
class RecallJsonWriter {
public:
    explicit RecallJsonWriter(std::function<void(const std::string&)> write) : write_(std::move(write)) {}
    KeepFor Keep();
    std::string End(const Recalled& recalled);
    // What ends a document whose run ran out of memory after its first bytes: still JSON, the
    // states so far, and "end": "out of memory" in place of the run's record. Empty before them.
    std::string CutShort() const { return started_ ? "],\"end\":\"out of memory\"}\n" : ""; }

private:
    std::function<void(const std::string&)> write_;
    RecallRecorder recorder_{false};  // the energies and overlaps, which come after the states
    bool first_ = true;
    bool started_ = false;  // the heading written
};
