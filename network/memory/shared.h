// What the memory's own files (memory.cpp, dynamics.cpp, recall.cpp) share: the values of a cell and
// the tolerance of a real net input. Not part of the API.
#pragma once

#include "memory/memory.h"

namespace hopfield {

// A real net input within this fraction of the size of its terms (storkey: the sum of its row's
// absolute weights; pinv: the sum of the absolute terms it adds up) is taken as exactly 0: these
// rules' numbers carry rounding, and a net input that is 0 in exact arithmetic must meet the tie
// rule, not the sign of its rounding error.
inline constexpr double kTieTolerance = 1e-9;

inline bool Dense(Rule rule) { return rule == Rule::dense || rule == Rule::exp; }

inline Cell OnValue() { return 1; }
inline Cell OffValue(Values values) { return values == Values::binary ? 0 : -1; }

}  // namespace hopfield
