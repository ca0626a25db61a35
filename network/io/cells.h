// Pattern files: the plain-text grids of cellular-automaton tools (.cells). Each pattern is a block
// of rows, '.' off and 'O' on ('#', '*', 'X', '1' also on; '-', '0' also off); blocks are
// separated by blank lines; a line that begins with '!' is a comment, and "!Name: PLUS" names the
// block that follows (unnamed blocks are numbered 1, 2, ... by their place in the file; a name
// that no rows follow is an error, not a pattern silently left out; so are an empty name and a name
// given twice). A row shorter than the file's widest is padded with off cells, but every pattern
// needs at least one row that wide, and as many rows as the first. CR LF line ends and a UTF-8
// byte-order mark are accepted.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory/memory.h"

namespace hopfield {

// The most cells a pattern file holds, all its patterns together (2^26), as an image file's values.
inline constexpr std::size_t kMostCells = std::size_t{1} << 26;

struct PatternFile {
    std::size_t rows = 0, columns = 0;
    std::vector<std::string> names;
    std::vector<State> patterns;  // bipolar, cells in row order
    char on = 'O', off = '.';     // the characters the file draws with, for drawing states back
};

// Reads a pattern file's text. On a fault returns nothing and sets error to one line that says
// what is wrong and where: "SOURCE:LINE:COLUMN: ..." (SOURCE is how messages name the file).
std::optional<PatternFile> ReadPatterns(std::string_view text, std::string_view source, std::string& error);

// Why text cannot name a pattern, or "" where it can: a name is UTF-8 text without control
// characters, since reports print it to a terminal and --json writes it as a string.
std::string NameFault(std::string_view name);

// The rows of a state as the file draws them, each ending in a newline.
std::string DrawState(std::span<const Cell> state, std::size_t columns, char on, char off);

}  // namespace hopfield
