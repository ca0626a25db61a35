// Cells and states, the three ways of updating them, and the tie rule: what a neuron does with the
// sign of its net input. Every rule, run and experiment decides a neuron by Decide below.
#pragma once

#include <cstdint>
#include <vector>

namespace hopfield {

// A State holds one value per neuron, numbered 0..N-1 (a grid's cells in row order): -1/+1 for
// bipolar states, 0/1 for binary ones. Stored patterns are always bipolar.
using Cell = std::int8_t;
using State = std::vector<Cell>;

enum class Update { sync, async, random };
enum class Tie { keep, on, off };      // what a neuron does when its net input is exactly 0
enum class Values { bipolar, binary };  // -1/+1 or 0/1 states
enum class End { fixed_point, cycle, step_limit };

// The value of a cell that is on, and of one that is off in these values.
inline constexpr Cell kOn = 1;
inline constexpr Cell OffValue(Values values) { return values == Values::binary ? 0 : -1; }

// The value a neuron of value s takes at a net input of this sign (1, -1, or 0 for exactly 0).
inline constexpr Cell Decide(int sign, Cell s, Tie tie, Cell off)
{
    if (sign > 0) return kOn;
    if (sign < 0) return off;
    if (tie == Tie::on) return kOn;
    if (tie == Tie::off) return off;
    return s;
}

}  // namespace hopfield
