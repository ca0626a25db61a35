#include "keywords.h"

#include <algorithm>
#include <limits>

namespace bindings {

// ---- Keywords -----------------------------------------------------------------------------------

// Sets each keyword not None by its option's rule: whole numbers from int (or a numpy integer),
// decimals from int or float, words from str. allowed: the options the call takes; given: those set.
void SetKeywords(Command& command, const py::kwargs& keywords, const std::vector<std::string>& allowed, const char* call,
                 std::vector<std::string>& given)
{
    for (const auto& [key, value] : keywords) {
        const std::string keyword = Text(key, "a keyword");
        std::string option = keyword;
        for (char& c : option)
            if (c == '_') c = '-';
        if (std::find(allowed.begin(), allowed.end(), option) == allowed.end()) {
            std::vector<std::string> names;
            for (std::string name : allowed) {
                for (char& c : name)
                    if (c == '-') c = '_';
                names.push_back(name);
            }
            const std::string meant = Nearest(keyword, names);
            Raise(PyExc_TypeError, std::string(call) + "() got an unexpected keyword argument '" + keyword + "'" +
                                       (meant.empty() ? "" : "; did you mean " + meant + "?"));
        }
        if (value.is_none()) continue;
        std::string fault;
        switch (OptionTakes(option)) {
        case Takes::whole:
            if (!IsWhole(value)) WrongType(keyword, "a whole number", value);
            break;
        case Takes::whole_or_fraction:
            if (!IsReal(value)) WrongType(keyword, "a whole number of cells or a fraction of them", value);
            break;
        case Takes::decimal:
            // capacity's threshold may be "best"; SetOption says where a word is not taken.
            if (option == "threshold" && py::isinstance<py::str>(value)) break;
            if (!IsReal(value)) WrongType(keyword, "a number", value);
            break;
        case Takes::word:
            if (!py::isinstance<py::str>(value)) WrongType(keyword, "a word (str)", value);
            break;
        case Takes::flag:
            if (!py::isinstance<py::bool_>(value)) WrongType(keyword, "True or False", value);
            break;
        case Takes::unknown: Raise(PyExc_TypeError, std::string(call) + "() takes no keyword " + keyword);
        }
        if (OptionTakes(option) == Takes::flag) {
            // A flag given as False is as good as not given.
            if (!(fault = SetFlag(command, option, value.cast<bool>())).empty()) Raise(PyExc_ValueError, KeywordSpelling(fault));
            if (value.cast<bool>()) given.push_back(option);
            continue;
        }
        if (py::isinstance<py::str>(value)) fault = SetOption(command, option, Text(value, option), Repr(value));
        else if (!IsWhole(value)) fault = SetOption(command, option, value.cast<double>(), Repr(value));
        else {
            // A whole number beyond every bound (below 0, past 2^64) is said as its option says any.
            const py::int_ whole = Index(value);
            fault = whole >= py::int_(0) && whole <= py::int_(UINT64_MAX)
                        ? SetOption(command, option, whole.cast<std::uint64_t>(), Repr(value))
                        : SetOption(command, option, std::numeric_limits<double>::quiet_NaN(), Repr(value));
        }
        if (!fault.empty()) Raise(PyExc_ValueError, KeywordSpelling(fault));
        given.push_back(option);
    }
}

void CheckKeywords(Command& command, const std::vector<std::string>& given)
{
    const std::string fault =
        CheckOptions(command, [&](const std::string& option) { return std::find(given.begin(), given.end(), option) != given.end(); });
    if (!fault.empty()) Raise(PyExc_ValueError, KeywordSpelling(fault));
}


}  // namespace bindings
