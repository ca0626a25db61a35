// How every report and message of hopfield writes a number for a person, and lines numbers up in
// columns: printf's %f and %g, which glibc, mingw-w64's own printf and the WebAssembly build's
// musl all round from the exact binary value: the same digits everywhere. (For a program, JSON:
// json.h.)
#pragma once

#include <cstdio>
#include <string>

namespace numbers {

// printf's format with one precision, and never "-0.00".
inline std::string Printed(const char* format, int precision, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, precision, value);
    std::string out(text);
    if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}
// %f with this many decimals.
inline std::string Fixed(double value, int decimals) { return Printed("%.*f", decimals, value); }
// %g with six significant digits.
inline std::string General(double value) { return Printed("%.*g", 6, value); }

// A count and its noun, singular for 1: "1 neuron", "49 neurons".
inline std::string Counted(std::size_t count, const std::string& noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Text right-aligned in a column of this width (never cut).
inline std::string Padded(std::string text, std::size_t width)
{
    return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

}  // namespace numbers
