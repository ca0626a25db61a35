#include "base/exact.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <utility>
#include <vector>

namespace hopfield {

std::int64_t IntegerPower(std::int64_t m, int n)
{
    std::int64_t result = 1;
    for (int k = 0; k < n; ++k) result *= m;
    return result;
}

double ExpMinus(std::int64_t k)
{
    // e^-(2^j), j = 0..9, each the double nearest the exact value; e^-1024 is below every double.
    static constexpr double kPowers[] = {0x1.78b56362cef38p-2, 0x1.152aaa3bf81ccp-3, 0x1.2c155b8213cf4p-6,
                                         0x1.5fc21041027adp-12, 0x1.e355bbaee85cbp-24, 0x1.c8464f7616468p-47,
                                         0x1.969d47321e4ccp-93, 0x1.42eb9f39afb0bp-185, 0x1.9755956ad4e9cp-370,
                                         0x1.44109edb20931p-739};
    if (k >= 1024) return 0.0;
    double result = 1.0;
    for (int j = 0; j < 10; ++j)
        if (k & (std::int64_t{1} << j)) result *= kPowers[j];
    return result;
}

double Log(double x)
{
    // x = f 2^e with f in [1/sqrt 2, sqrt 2); ln f = 2 atanh z = 2 (z + z^3/3 + ...), z = (f-1)/(f+1).
    int e = 0;
    double f = std::frexp(x, &e);
    if (f < 0x1.6a09e667f3bcdp-1) {
        f *= 2.0;
        --e;
    }
    const double z = (f - 1.0) / (f + 1.0), z2 = z * z;
    double term = z, sum = 0.0;
    for (int k = 1; k < 60; k += 2) {
        sum += term / k;
        term *= z2;
    }
    return e * 0x1.62e42fefa39efp-1 + 2.0 * sum;
}

double Exp(double x)
{
    if (x != x) return x;
    if (x < -708.0) return 0.0;
    if (x > 709.7) return INFINITY;
    // x = k ln 2 + r, |r| <= ln 2 / 2; ln 2 in two parts, the first with trailing zeros so that
    // k times it is exact.
    const double k = std::floor(x * 0x1.71547652b82fep0 + 0.5);
    const double r = (x - k * 0x1.62e42fee00000p-1) - k * 0x1.a39ef35793c76p-33;
    // e^r by its Taylor series to r^13 / 13!, whose remainder is below 1e-17 for |r| <= 0.35.
    static constexpr double kInverseFactorials[] = {
        1.0,          1.0,           1.0 / 2.0,         1.0 / 6.0,          1.0 / 24.0,          1.0 / 120.0,
        1.0 / 720.0,  1.0 / 5040.0,  1.0 / 40320.0,     1.0 / 362880.0,     1.0 / 3628800.0,     1.0 / 39916800.0,
        1.0 / 479001600.0, 1.0 / 6227020800.0};
    double sum = kInverseFactorials[13];
    for (int n = 12; n >= 0; --n) sum = sum * r + kInverseFactorials[n];
    // sum is in [0.7, 1.42]: for these k times 2^k is a normal double, so the product is exact, the
    // bits of ldexp's, which costs a call into the C library.
    if (k >= -1021.0 && k <= 1023.0) {
        const std::uint64_t bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(k) + 1023) << 52;
        double power = 0.0;
        std::memcpy(&power, &bits, sizeof power);
        return sum * power;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

double LogSumExp(std::span<const std::int64_t> m)
{
    if (m.empty()) return -INFINITY;
    const std::int64_t top = *std::max_element(m.begin(), m.end());
    double sum = 0.0;
    for (std::int64_t v : m) sum += ExpMinus(top - v);
    return static_cast<double>(top) + Log(sum);
}

int ExpFieldSign(std::span<const Cell> xi, std::span<const std::int64_t> m, Cell s)
{
    // Terms xi_mu e^(a_mu), a_mu = m_mu - xi_mu s, as (top - a_mu, xi_mu): e^top times e^-k.
    thread_local std::vector<std::pair<std::int64_t, int>> terms;
    terms.clear();
    std::int64_t top = INT64_MIN;
    for (std::size_t mu = 0; mu < xi.size(); ++mu) top = std::max(top, m[mu] - xi[mu] * s);
    for (std::size_t mu = 0; mu < xi.size(); ++mu) terms.emplace_back(top - (m[mu] - xi[mu] * s), xi[mu]);
    std::sort(terms.begin(), terms.end());
    // The coefficient of the power e^-k is the sum of the xi_mu with that k.
    auto group = [&](std::size_t& k) {
        const std::int64_t power = terms[k].first;
        int coefficient = 0;
        for (; k < terms.size() && terms[k].first == power; ++k) coefficient += terms[k].second;
        return std::pair{power, coefficient};
    };
    std::int64_t first = -1;
    for (std::size_t k = 0; k < terms.size() && first < 0;) {
        const auto [power, coefficient] = group(k);
        if (coefficient != 0) first = power;
    }
    if (first < 0) return 0;
    // From the smallest terms up, scaled by the largest that does not cancel.
    double sum = 0.0;
    std::size_t end = terms.size();
    while (end > 0) {
        std::size_t k = end - 1;
        while (k > 0 && terms[k - 1].first == terms[end - 1].first) --k;
        std::size_t from = k;
        const auto [power, coefficient] = group(from);
        if (power >= first) sum += coefficient * ExpMinus(power - first);
        end = k;
    }
    return (sum > 0) - (sum < 0);
}

}  // namespace hopfield
