// The arithmetic behind the rules that must come out the same on every platform: nothing here
// calls the C library's exp or log, whose last bits differ between implementations.
#pragma once

#include "base/state.h"

#include <cstdint>
#include <span>

namespace hopfield {

// m^n, for values that the caller has checked fit.
std::int64_t IntegerPower(std::int64_t m, int n);
// e^-k for k >= 0, from correctly rounded constants: at most ten products.
double ExpMinus(std::int64_t k);
// The natural logarithm of x > 0, by its series: basic operations only.
double Log(double x);
// e^x for any real x, from basic operations only (a reduction by ln 2, a polynomial, a power of 2):
// the same bits on every platform, within 2 units in the last place; 0 below x = -708, where
// e^x leaves the normal doubles.
double Exp(double x);
// ln sum over mu of e^m_mu, without overflow for any m.
double LogSumExp(std::span<const std::int64_t> m);
// The sign of sum over mu of xi_mu e^(m_mu - xi_mu s): -1, 0 or 1, where 0 means exactly 0
// (e^-k for different k are linearly independent over the integers, so it is 0 only when the
// integer coefficient of every power cancels).
int ExpFieldSign(std::span<const Cell> xi, std::span<const std::int64_t> m, Cell s);
}  // namespace hopfield
