// What is done to a learned rule's weights before it runs: the transforms of the table in
// transform.cpp, each a file of its own (clip.cpp: synapses of two values; dilute.cpp: a fraction
// of the connections kept), applied in the table's order to the weights of any rule that has a
// matrix. The result runs as a matrix (rules/matrix.h) with the learned rule's threshold and
// net-input scale, and answers for its overlaps, activity and learning as the rule did.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "rules/rule.h"

namespace hopfield {

struct TransformEntry {
    const char* name;
    bool (*applies)(const Settings& settings);
    // Changes the N x N weights (row-major, diagonal 0) in place.
    void (*apply)(std::vector<double>& w, std::size_t n, const Settings& settings);
    // Whether symmetric weights stay symmetric.
    bool (*keeps_symmetry)(const Settings& settings);
};

// Whether thinned connections (Settings::connections below 1) keep the one from neuron j into
// neuron i of n: the draw of dilute.cpp, for a rule that learns with the connections it will have.
bool ConnectionKept(const Settings& settings, std::size_t i, std::size_t j, std::size_t n);

// Every transform, in the order they are applied.
std::span<const TransformEntry* const> Transforms();
// Whether any transform applies to a memory of these settings.
bool Transformed(const Settings& settings);
// The learned rule with its weights transformed as the settings say (N neurons); rule itself
// where no transform applies.
std::shared_ptr<const LearnedRule> Transform(std::shared_ptr<const LearnedRule> rule, std::size_t n, bool symmetric,
                                             const Settings& settings);

}  // namespace hopfield
