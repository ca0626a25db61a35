// How hopfield writes for a program: JSON, whole numbers as integers, the rest as the shortest
// decimal that reads back the same.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "record.h"

using Json = nlohmann::ordered_json;

// A whole number as a JSON integer, anything else as a JSON real.
inline Json Number(double value)
{
    if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) return static_cast<std::int64_t>(value);
    return value;
}

// A task's record as one line of JSON, its fields in order.
std::string JsonText(const tasks::Record& record);
