// The keywords of a call, each set by its option's own rule (command.h) from its Python value.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include <pybind11/pybind11.h>

#include "command.h"
#include "values.h"

namespace bindings {

// Sets each keyword not None by its option's rule: whole numbers from int (or a numpy integer),
// decimals from int or float, words from str. allowed: the options the call takes, as the command
// line spells them; given gets those set. A keyword the call does not take is a TypeError that
// names the one it most likely meant.
void SetKeywords(Command& command, const py::kwargs& keywords, const std::vector<std::string>& allowed, const char* call,
                 std::vector<std::string>& given);
// What the options given say against each other, as the command says it.
void CheckKeywords(Command& command, const std::vector<std::string>& given);

// A list of whole numbers or of reals, with each as Python writes it.
template <typename T>
std::vector<T> Listed(const py::handle& given, const std::string& argument, std::vector<std::string>& shown)
{
    std::vector<T> values;
    for (const py::handle& value : given) {
        if constexpr (std::is_same_v<T, std::uint64_t>) {
            if (!IsWhole(value)) WrongType(argument, "whole numbers", value);
            const py::int_ whole = Index(value);
            values.push_back(whole >= py::int_(0) && whole <= py::int_(UINT64_MAX) ? whole.cast<std::uint64_t>() : 0);
        } else {
            if (!IsReal(value)) WrongType(argument, "numbers", value);
            values.push_back(value.cast<double>());
        }
        shown.push_back(Repr(value));
    }
    return values;
}

}  // namespace bindings
