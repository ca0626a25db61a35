// One step of the continuous memory, the state <- X softmax(beta X^T state), for bench/modern.sh:
// P random patterns of N values -1 or 1 (drawn by the memory's own generator), beta 1/sqrt(N), a
// random start; then STEPS steps from it. The process's run time less that of STEPS = 0 is the
// steps' own cost, whatever drawing the patterns took.
// It also times each step with the steady clock and writes the median on standard error, with the
// vector instructions the kernels chose.
// usage: modern_step N P STEPS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <cstdlib>

#include "kernels/kernels.h"
#include "modern/modern.h"
#include "base/random.h"

namespace {

const char* VectorsName(hopfield::Vectors vectors)
{
    switch (vectors) {
    case hopfield::Vectors::plain: return "plain C++";
    case hopfield::Vectors::sse2: return "SSE2";
    case hopfield::Vectors::avx2: return "AVX2";
    case hopfield::Vectors::avx512: return "AVX-512";
    case hopfield::Vectors::wasm: return "WebAssembly SIMD";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: modern_step N P STEPS\n", stderr);
        return 2;
    }
    const auto n = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
    const auto p = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
    const long steps = std::strtol(argv[3], nullptr, 10);
    hopfield::Generator generator(1);
    hopfield::Reals patterns;
    patterns.reserve(n * p);
    for (std::size_t mu = 0; mu < p; ++mu)
        for (std::int8_t v : generator.Pattern(n)) patterns.push_back(v);
    hopfield::Reals state;
    for (std::int8_t v : generator.Pattern(n)) state.push_back(v);
    const hopfield::ModernMemory memory(std::move(patterns), n, hopfield::DefaultBeta(n));
    std::vector<double> took;
    for (long k = 0; k < steps; ++k) {
        const auto begun = std::chrono::steady_clock::now();
        state = hopfield::Weighed(memory, hopfield::Attention(memory, state));
        took.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count());
    }
    if (!took.empty()) {
        std::sort(took.begin(), took.end());
        std::fprintf(stderr, "median step %.3f ms (%s)\n", took[took.size() / 2], VectorsName(hopfield::VectorsInUse()));
    }
    double sum = 0.0;
    for (double v : state) sum += v;
    std::printf("%.17g\n", sum);  // so that no step can be left out
    return 0;
}
