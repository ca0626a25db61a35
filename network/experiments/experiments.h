// The experiments over many runs of a memory: the map of every state (map.h), the capacity
// experiment (capacity.h) and the phase diagram in load and temperature (phase.h).
#pragma once

#include "experiments/capacity.h"
#include "experiments/map.h"
#include "experiments/phase.h"
