// Diluted connections: each weight kept with probability c (Settings::connections), the rest 0.
// The draw depends on the seed and the pair of neurons alone, never on the rule or its weights,
// so that every rule loses the same connections. Symmetric dilution keeps or drops w_ij and w_ji
// together; asymmetric draws each on its own, the limit in which a memory of extremely diluted
// connections stores 2/pi patterns per connection kept (Derrida, Gardner and Zippelius, 1987).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rules/transform.h"

namespace hopfield {

namespace {

std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

bool Applies(const Settings& settings) { return settings.connections < 1.0; }

void Dilute(std::vector<double>& w, std::size_t n, const Settings& settings)
{
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (!ConnectionKept(settings, i, j, n)) w[i * n + j] = 0.0;
}

bool KeepsSymmetry(const Settings& settings) { return settings.dilution == Dilution::symmetric; }

}  // namespace

bool ConnectionKept(const Settings& settings, std::size_t i, std::size_t j, std::size_t n)
{
    if (settings.connections >= 1.0) return true;
    const bool symmetric = settings.dilution == Dilution::symmetric;
    const std::uint64_t seed = Mix(settings.seed ^ 0x64696c757465ull);  // "dilute": apart from the runs' own draws
    const std::size_t a = symmetric && j < i ? j : i, b = symmetric && j < i ? i : j;
    const double u = static_cast<double>(Mix(seed ^ Mix(static_cast<std::uint64_t>(a) * n + b)) >> 11) * 0x1p-53;
    return u < settings.connections;
}

// The connections kept by a draw: every rule's weights lose the same ones.
extern const TransformEntry kDilute = {"dilute", Applies, Dilute, KeepsSymmetry};

}  // namespace hopfield
