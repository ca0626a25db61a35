// Options as people misspell them: the nearest name to a word typed, and a message's options in
// the spelling of Python's keywords.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"

namespace {

// How many letters to insert, delete or change to make one word the other.
std::size_t Distance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string Nearest(const std::string& typed, const std::vector<std::string>& names)
{
    const std::string_view word = std::string_view(typed).substr(typed.find_first_not_of('-') == std::string::npos ? 0 : typed.find_first_not_of('-'));
    std::string best;
    std::size_t best_distance = word.size() >= 5 ? 3 : 2, starts = 0;
    std::string started;
    for (const std::string& name : names) {
        const std::string_view bare = std::string_view(name).substr(name.find_first_not_of('-'));
        bool begun = false;  // the word begins the name or one of its parts: --max for --max-steps, --steps too
        for (std::size_t part = 0; part != std::string_view::npos && !begun; part = bare.find('-', part + 1))
            begun = word.size() >= 3 && bare.substr(part == 0 ? 0 : part + 1, word.size()) == word;
        if (begun) {
            ++starts;
            started = name;
        }
        const std::size_t distance = Distance(word, bare);
        if (distance < best_distance && 2 * distance <= word.size()) {
            best_distance = distance;
            best = name;
        }
    }
    return best.empty() && starts == 1 ? started : best;
}

std::string KeywordSpelling(const std::string& message)
{
    std::string out;
    for (std::size_t at = 0; at < message.size();) {
        const bool option = message.compare(at, 2, "--") == 0 && at + 2 < message.size() &&
                            std::islower(static_cast<unsigned char>(message[at + 2])) &&
                            (at == 0 || message[at - 1] == ' ' || message[at - 1] == '(');
        if (!option) {
            out += message[at++];
            continue;
        }
        at += 2;
        while (at < message.size() && (std::islower(static_cast<unsigned char>(message[at])) || message[at] == '-')) {
            out += message[at] == '-' ? '_' : message[at];
            ++at;
        }
    }
    return out;
}
