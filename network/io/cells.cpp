#include "io/cells.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "base/parallel.h"

namespace hopfield {

namespace {

struct Block {
    std::string name;
    std::size_t line = 0;  // where it starts, for messages
    std::vector<std::string_view> rows;
    std::size_t columns = 0;  // its widest row
};

bool IsOn(char c) { return c == 'O' || c == '#' || c == '*' || c == 'X' || c == '1'; }
bool IsOff(char c) { return c == '.' || c == '-' || c == '0'; }
bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

std::string Shown(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7f) return std::string("'") + c + "'";
    if (byte == ' ') return "a space";
    if (byte == '\t') return "a tab";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", byte);
    return text;
}

std::string Size(std::size_t rows, std::size_t columns)
{
    return std::to_string(rows) + " x " + std::to_string(columns);
}

std::string Label(const Block& block, std::size_t index)
{
    return block.name.empty() ? "pattern " + std::to_string(index + 1) : "pattern " + block.name;
}

}  // namespace

std::optional<PatternFile> ReadPatterns(std::string_view text, std::string_view source, std::string& error)
{
    const std::string where(source);
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    std::vector<Block> blocks;
    std::string pending_name;
    std::size_t pending_line = 0;  // where pending_name was given
    std::map<std::string, std::size_t, std::less<>> named_on;  // each name given, and its line
    // A name that no row follows would silently store nothing under it.
    const auto nameless_rows = [&] {
        error = where + ":" + std::to_string(pending_line) + ": the pattern named " + pending_name + " has no rows";
        return std::nullopt;
    };
    bool in_block = false;
    PatternFile file;
    bool seen_on = false, seen_off = false;
    std::size_t line_number = 0;
    while (!text.empty()) {
        ++line_number;
        // A file of millions of lines takes seconds: a call asked to stop ends here, its result unused.
        if (line_number % 4096 == 0 && StopRequested()) {
            error = where + ": reading was stopped";
            return std::nullopt;
        }
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (!line.empty() && line.front() == '!') {
            const std::string_view tag = "!Name:";
            if (line.substr(0, tag.size()) == tag) {
                std::string_view name = line.substr(tag.size());
                while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
                while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
                if (!pending_name.empty()) return nameless_rows();
                // An empty name would fall back to a number the writer never meant; a repeated one
                // would make the later pattern one that --start can never name.
                if (name.empty()) {
                    error = where + ":" + std::to_string(line_number) +
                            ": !Name: gives no name (leave the line out, and the pattern is numbered)";
                    return std::nullopt;
                }
                if (const std::string fault = NameFault(name); !fault.empty()) {
                    error = where + ":" + std::to_string(line_number) + ": the name " + fault;
                    return std::nullopt;
                }
                if (const auto used = named_on.find(std::string(name)); used != named_on.end()) {
                    error = where + ":" + std::to_string(line_number) + ": the name " + std::string(name) +
                            " is already used on line " + std::to_string(used->second);
                    return std::nullopt;
                }
                named_on.emplace(name, line_number);
                pending_name = std::string(name);
                pending_line = line_number;
                in_block = false;
            }
            continue;
        }
        if (IsBlank(line)) {
            in_block = false;
            continue;
        }
        // Trailing white space is no cell; anything else must be one.
        while (line.back() == ' ' || line.back() == '\t') line.remove_suffix(1);
        for (std::size_t column = 0; column < line.size(); ++column) {
            const char c = line[column];
            if (IsOn(c)) {
                if (!seen_on) file.on = c;
                seen_on = true;
            } else if (IsOff(c)) {
                if (!seen_off) file.off = c;
                seen_off = true;
            } else {
                error = where + ":" + std::to_string(line_number) + ":" + std::to_string(column + 1) + ": " + Shown(c) +
                        " is not a cell (off: . - 0, on: O # * X 1)";
                return std::nullopt;
            }
        }
        if (!in_block) {
            blocks.push_back(Block{std::move(pending_name), line_number, {}});
            pending_name.clear();
            in_block = true;
        }
        blocks.back().rows.push_back(line);
        blocks.back().columns = std::max(blocks.back().columns, line.size());
        file.columns = std::max(file.columns, line.size());
    }
    if (!pending_name.empty()) return nameless_rows();
    if (blocks.empty()) {
        error = where + ": no patterns in the file";
        return std::nullopt;
    }

    file.rows = blocks.front().rows.size();
    // As many cells as an image file may hold (netpbm.h), checked before any pattern is made: a
    // long line would otherwise become a pattern of that many cells, and every copy of it with it.
    const std::size_t widest_columns =
        std::max_element(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.columns < b.columns; })->columns;
    if (static_cast<double>(blocks.size()) * static_cast<double>(file.rows) * static_cast<double>(widest_columns) > kMostCells) {
        error = where + ": the file holds more than " + std::to_string(kMostCells) + " cells";
        return std::nullopt;
    }
    // Short rows are the file's shorthand for off cells at their ends; a pattern whose every row
    // is short is a pattern drawn narrower than the others, which is a mistake, not shorthand.
    const auto widest = static_cast<std::size_t>(
        std::max_element(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.columns < b.columns; }) -
        blocks.begin());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const Block& block = blocks[b];
        if (block.rows.size() != file.rows) {
            error = where + ":" + std::to_string(block.line) + ": " + Label(block, b) + " is " +
                    Size(block.rows.size(), block.columns) + ", but " + Label(blocks.front(), 0) + " is " +
                    Size(file.rows, blocks.front().columns) + " (every pattern needs as many rows)";
            return std::nullopt;
        }
        if (block.columns != file.columns) {
            error = where + ":" + std::to_string(block.line) + ": " + Label(block, b) + " is " +
                    Size(block.rows.size(), block.columns) + ", but " + Label(blocks[widest], widest) + " is " +
                    Size(file.rows, file.columns) + " (every pattern needs a row as wide as the widest pattern's)";
            return std::nullopt;
        }
        State pattern(file.rows * file.columns, -1);
        for (std::size_t r = 0; r < block.rows.size(); ++r)
            for (std::size_t c = 0; c < block.rows[r].size(); ++c)
                pattern[r * file.columns + c] = IsOn(block.rows[r][c]) ? 1 : -1;
        file.patterns.push_back(std::move(pattern));
        // An unnamed pattern's number must not be another pattern's written name: --start could
        // then never name the second of them.
        const std::string name = block.name.empty() ? std::to_string(b + 1) : block.name;
        if (const auto used = named_on.find(name); block.name.empty() && used != named_on.end()) {
            error = where + ":" + std::to_string(block.line) + ": this pattern has no name, so it is numbered " + name +
                    ", but line " + std::to_string(used->second) + " names another pattern " + name +
                    " (name this one, or that one otherwise)";
            return std::nullopt;
        }
        file.names.push_back(name);
    }
    return file;
}

std::string NameFault(std::string_view name)
{
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7F) {
            constexpr char kHex[] = "0123456789abcdef";
            return std::string("holds a control character (byte 0x") + kHex[byte >> 4] + kHex[byte & 15] + ")";
        }
        // A UTF-8 sequence: its lead byte says how many continuation bytes (10xxxxxx) follow; no
        // overlong form, no surrogate, nothing past U+10FFFF.
        std::size_t length = byte < 0x80 ? 1 : byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3
                                              : byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > name.size()) return "is not UTF-8 text";
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return "is not UTF-8 text";
        const auto second = length > 1 ? static_cast<unsigned char>(name[i + 1]) : 0;
        if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second > 0x9F) || (byte == 0xF0 && second < 0x90) ||
            (byte == 0xF4 && second > 0x8F))
            return "is not UTF-8 text";
        i += length;
    }
    return {};
}

std::string DrawState(std::span<const Cell> state, std::size_t columns, char on, char off)
{
    std::string out;
    for (std::size_t i = 0; i < state.size(); ++i) {
        out += state[i] > 0 ? on : off;
        if ((i + 1) % columns == 0 || i + 1 == state.size()) out += '\n';
    }
    return out;
}

}  // namespace hopfield
