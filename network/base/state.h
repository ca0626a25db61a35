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

// The sign of a net input: 1, -1 or 0.
template <typename Number>
constexpr int SignOf(Number h)
{
    return (h > 0) - (h < 0);
}

// The tie rule, its choices made once: the value a neuron of value s takes at net input h (or at
// a net input of sign h): on above 0, off below, and at exactly 0 its own value, on or off as the
// settings say. Loops that decide many neurons keep one; every decision of every rule and run is
// made by it.
class TieRule {
public:
    constexpr TieRule(Tie tie, Cell off) : off_(off), keep_(tie == Tie::keep), tied_(tie == Tie::on ? kOn : off) {}
    template <typename Number>
    constexpr Cell operator()(Number h, Cell s) const
    {
        return h > 0 ? kOn : h < 0 ? off_ : keep_ ? s : tied_;
    }

private:
    Cell off_;
    bool keep_;
    Cell tied_;
};

// The same rule where it is applied once.
inline constexpr Cell Decide(int sign, Cell s, Tie tie, Cell off) { return TieRule(tie, off)(sign, s); }

}  // namespace hopfield
