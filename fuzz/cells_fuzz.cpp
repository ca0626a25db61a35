// Fuzzing of the pattern-file reader, and of a short run of whatever it reads. Any bytes must give
// either patterns that hold together (one name each, every name its own and printable, every
// pattern rows x columns cells of -1 and +1, drawn back and read again to the same patterns) or
// one line that names the file; never a crash, a leak or undefined behaviour.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/cells.h"
#include "memory/memory.h"

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto file = hopfield::ReadPatterns(text, "fuzz.cells", error);
    if (!file) {
        Check(error.rfind("fuzz.cells:", 0) == 0 && error.find('\n') == std::string::npos);
        return 0;
    }
    Check(error.empty() && file->rows > 0 && file->columns > 0);
    Check(file->names.size() == file->patterns.size() && !file->patterns.empty());
    // Every name is one --start can give and a report can print: its own, UTF-8, no control byte.
    for (std::size_t k = 0; k < file->names.size(); ++k) {
        Check(!file->names[k].empty() && hopfield::NameFault(file->names[k]).empty());
        for (std::size_t j = 0; j < k; ++j) Check(file->names[j] != file->names[k]);
    }
    const std::size_t n = file->rows * file->columns;
    std::string drawn;
    for (const hopfield::State& pattern : file->patterns) {
        Check(pattern.size() == n);
        for (hopfield::Cell c : pattern) Check(c == 1 || c == -1);
        drawn += hopfield::DrawState(pattern, file->columns, 'O', '.') + "\n";
    }
    const auto again = hopfield::ReadPatterns(drawn, "drawn", error);
    Check(again && again->patterns == file->patterns);

    // A few steps of every rule on small memories.
    if (n > 64 || file->patterns.size() > 8) return 0;
    for (hopfield::Rule rule : {hopfield::Rule::hebb, hopfield::Rule::storkey, hopfield::Rule::pinv,
                                hopfield::Rule::dense, hopfield::Rule::exp}) {
        hopfield::Settings settings;
        settings.rule = rule;
        settings.update = hopfield::Update::sync;
        settings.max_steps = 4;
        if (!hopfield::CheckSettings(settings, file->patterns.size(), n).empty()) continue;
        const hopfield::Memory memory(file->patterns, n, settings);
        hopfield::Generator generator(size);
        const hopfield::Run run = hopfield::Recall(memory, file->patterns.back(), generator);
        Check(!run.states.empty() && run.states.size() <= 5);
        Check(hopfield::Energy(memory, run.states.back()) == hopfield::Energy(memory, run.states.back()));
    }
    return 0;
}
