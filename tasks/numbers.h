// How every report and message of hopfield writes a number for a person, and lines numbers up in
// columns: printf's %f and %g, which glibc, mingw-w64's own printf and the WebAssembly build's
// musl all round from the exact binary value: the same digits everywhere. (For a program, JSON:
// json.h.)
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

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

// General(value) written into text, its length returned, without a string made: for the millions
// of values of a weight matrix. to_chars's %g is printf's by its definition, without printf's cost,
// where the library has it.
inline std::size_t GeneralInto(char (&text)[64], double value)
{
#if defined(__cpp_lib_to_chars)
    std::size_t length = static_cast<std::size_t>(std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr - text);
#else
    const int written = std::snprintf(text, sizeof text, "%.*g", 6, value);
    std::size_t length = written > 0 ? static_cast<std::size_t>(written) : 0;
#endif
    if (length > 1 && text[0] == '-' && std::string_view(text, length).find_first_not_of("-0.") == std::string_view::npos) {
        std::copy(text + 1, text + length, text);  // never "-0"
        --length;
    }
    return length;
}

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
