// Clipped synapses: each weight replaced by its sign (0 kept as 0) times one scale, the mean of
// the learned weights' sizes off the diagonal, so that net inputs, a threshold and a temperature
// keep the size they had: synapses of two values. For hebb the retrieval capacity falls from
// 0.138 to about 0.10 (Sompolinsky 1986; van Hemmen and Kuehn 1986): the sign keeps 2/pi of the
// signal's square against the noise.
#include <cmath>
#include <cstddef>
#include <vector>

#include "rules/transform.h"

namespace hopfield {

namespace {

bool Applies(const Settings& settings) { return settings.clip; }

void Clip(std::vector<double>& w, std::size_t n, const Settings&)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (i != j) sum += std::fabs(w[i * n + j]);
    const double scale = n > 1 ? sum / static_cast<double>(n * (n - 1)) : 0.0;
    for (double& v : w) v = v > 0.0 ? scale : v < 0.0 ? -scale : 0.0;
}

bool KeepsSymmetry(const Settings&) { return true; }

}  // namespace

extern const TransformEntry kClip = {"clip", Applies, Clip, KeepsSymmetry};

}  // namespace hopfield
