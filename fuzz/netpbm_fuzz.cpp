// Fuzzing of the Netpbm image reader, and of a short run of the continuous memory on what it reads.
// Any bytes must give either images that hold together (one name each, every name its own and
// printable, every image rows x columns values from -1 to 1) or one line that names the file;
// never a crash, a leak or undefined behaviour.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "io/cells.h"
#include "modern/modern.h"
#include "io/netpbm.h"

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto file = hopfield::ReadImages(bytes, "fuzz.pgm", "fuzz", error);
    if (!file) {
        Check(error.rfind("fuzz.pgm", 0) == 0 && error.find('\n') == std::string::npos);
        return 0;
    }
    Check(error.empty() && file->rows > 0 && file->columns > 0);
    Check(file->names.size() == file->images.size() && !file->images.empty());
    // Every name is one --start can give and a report can print: its own, UTF-8, no control byte.
    for (std::size_t k = 0; k < file->names.size(); ++k) {
        Check(!file->names[k].empty() && hopfield::NameFault(file->names[k]).empty());
        for (std::size_t j = 0; j < k; ++j) Check(file->names[j] != file->names[k]);
    }
    const std::size_t n = file->rows * file->columns;
    hopfield::Reals all;
    for (const hopfield::Reals& image : file->images) {
        Check(image.size() == n);
        for (double v : image) Check(v >= -1.0 && v <= 1.0);
        all.insert(all.end(), image.begin(), image.end());
    }
    // A few steps of a small memory: the weights sum to 1, the energy never rises.
    if (n > 256 || file->images.size() > 16) return 0;
    const hopfield::ModernMemory memory(all, n, 0.05 + static_cast<double>(size % 64));
    const hopfield::ModernRun run = hopfield::RecallModern(memory, file->images.back(), 5);
    for (std::size_t t = 0; t < run.states.size(); ++t) {
        double sum = 0.0;
        for (double p : run.attention[t]) sum += p;
        Check(sum > 1.0 - 1e-9 && sum < 1.0 + 1e-9);
        if (t > 0) {
            const double before = hopfield::ModernEnergy(memory, run.states[t - 1]);
            Check(hopfield::ModernEnergy(memory, run.states[t]) <= before + 1e-9 * (1.0 + (before < 0 ? -before : before)));
        }
    }
    return 0;
}
