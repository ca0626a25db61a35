/*
 * Turns the words and numbers given for a command into checked fields of a Command. Text enters at
 * SetOptionText, which sends ranges to parsers of their own and the rest, by OptionTakes, to the
 * SetOption overloads; callers that hold typed values can enter at those or at the setters for
 * lists. Functions that set something return an empty string when it worked and the fault's
 * message otherwise. The task must be set first, since it decides how trials, temperature, beta,
 * threshold and rule are taken.
 */
#include "command.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>

namespace {

using hopfield::Rule;
using hopfield::Tie;
using hopfield::Update;
using hopfield::Values;

}  // namespace

// No sign or space is taken, the whole text must be digits, and a number past 64 bits is refused.
// value may already hold the digits before a stray character, 12 for 12x, so go by the result.
bool WholeNumber(const std::string& text, std::uint64_t& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, fault] = std::from_chars(text.data(), end, value);
    return !text.empty() && fault == std::errc() && stop == end;
}

// Read as its digits as a whole number divided by a power of ten: both exact in a double, so the
// one rounding of the division gives the nearest double on every platform, whatever its C
// library's strtod does.
bool PlainDecimal(const std::string& text, double& value)
{
    // find and rfind agree when there is one point or none, so 1.2.3 is refused, while .5 and 5.
    // are taken. value is left as it was on a refusal.
    const std::size_t point = text.find('.');
    if (text.empty() || text == "." || text.find_first_not_of("0123456789.") != std::string::npos ||
        point != text.rfind('.'))
        return false;
    std::uint64_t digits = 0;
    int significant = 0, decimals = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '.') continue;
        // Zeros before the first other digit do not count, so 0.007 has one significant digit.
        // Fifteen digits stay below 2^53 and are therefore exact.
        if (digits > 0 || text[k] != '0') ++significant;
        if (significant > 15) return false;
        digits = digits * 10 + static_cast<std::uint64_t>(text[k] - '0');
        if (point != std::string::npos && k > point) ++decimals;
    }
    // 10^22 is the last power of ten a double holds exactly, and the loop reaches it without
    // rounding. 0.07 ends as 7 / 100, and 1.50 as 150 / 100.
    if (decimals > 22) return false;
    double scale = 1.0;
    for (int k = 0; k < decimals; ++k) scale *= 10.0;
    value = static_cast<double>(digits) / scale;
    return true;
}

namespace {

// The bounds of a whole-number option for the command's task; false for an option that is none.
bool WholeBounds(const Command& command, const std::string& option, std::uint64_t& low, std::uint64_t& high)
{
    struct Bounds {
        const char* option;
        std::uint64_t low, high;
    };
    // A phase run takes at most 1000 trials where other tasks take 1000000; it is the one bound
    // here that depends on the task.
    const bool phase = command.task == Task::phase;
    const Bounds all[] = {{"degree", 2, 64},
                          {"max-steps", 0, 1000000},
                          {"seed", 0, UINT64_MAX},
                          {"flip", 0, UINT32_MAX},
                          {"neurons", 1, std::uint64_t{1} << 20},
                          {"trials", 1, phase ? 1000u : 1000000u},
                          {"sweeps", 0, 100000},
                          {"delay", 1, 10000},
                          {"max-epochs", 1, 1000000},
                          {"hidden", 1, 1000000},
                          {"epochs", 1, 1000000},
                          {"cd", 1, 1000},
                          {"samples", 0, 100000}};
    for (const Bounds& bounds : all)
        if (option == bounds.option) {
            low = bounds.low;
            high = bounds.high;
            return true;
        }
    return false;
}

// The value must be within WholeBounds already: the casts to int rely on it, as no int field here
// has a bound above 1000000. An option not named here changes nothing.
void SetWhole(Command& command, const std::string& option, std::uint64_t value)
{
    hopfield::Settings& s = command.settings;
    if (option == "degree") s.degree = static_cast<int>(value);
    if (option == "max-steps") s.max_steps = static_cast<int>(value);
    if (option == "seed") s.seed = value;
    // The option has two forms, and -1 marks the fraction as not given, so that a count of cells
    // replaces a fraction set earlier.
    if (option == "flip") {
        command.flips = static_cast<std::size_t>(value);
        command.flip_fraction = -1.0;
    }
    // Neurons and trials go to capacity and phase alike, whichever the task is.
    if (option == "neurons") command.capacity.neurons = command.phase.neurons = static_cast<std::size_t>(value);
    if (option == "trials") command.capacity.trials = command.phase.trials = static_cast<std::size_t>(value);
    if (option == "sweeps") command.phase.sweeps = static_cast<int>(value);
    if (option == "delay") s.delay = static_cast<int>(value);
    if (option == "max-epochs") s.max_epochs = static_cast<int>(value);
    if (option == "hidden") command.hidden = static_cast<std::size_t>(value);
    if (option == "epochs") command.boltzmann.epochs = static_cast<int>(value);
    if (option == "cd") command.boltzmann.cd_steps = static_cast<int>(value);
    if (option == "samples") command.samples = static_cast<std::size_t>(value);
}

std::string WholeFault(const std::string& option, const std::string& shown, std::uint64_t low, std::uint64_t high)
{
    return "--" + option + ": " + shown + " is not a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

// A decimal option: what it takes, as a message says it, and whether value is within it.
struct DecimalRule {
    const char* option;
    // The words follow "is not" in the message, so they must tell the same range that holds tests.
    const char* what;
    bool (*holds)(double);
    void (*set)(Command&, double);
};

const DecimalRule kDecimals[] = {
    {"beta", "a decimal above 0 and at most 1000000", [](double v) { return v > 0.0 && v <= 1e6; },
     [](Command& c, double v) { c.beta = v; }},
    {"temperature", "a decimal from 0 to 1000", [](double v) { return v >= 0.0 && v <= 1000.0; },
     [](Command& c, double v) { c.settings.temperature = v; }},
    {"noise", "a fraction from 0 to 1", [](double v) { return v >= 0.0 && v <= 1.0; },
     [](Command& c, double v) { c.capacity.noise = v; }},
    {"threshold", "a decimal from -1000 to 1000", [](double v) { return v >= -1000.0 && v <= 1000.0; },
     [](Command& c, double v) { c.settings.threshold = v; }},
    {"activity", "a fraction above 0 and below 1", [](double v) { return v > 0.0 && v < 1.0; },
     [](Command& c, double v) { c.settings.activity = c.capacity.activity = v; }},
    {"rate", "a decimal above 0 and at most 1000", [](double v) { return v > 0.0 && v <= 1000.0; },
     [](Command& c, double v) { c.boltzmann.rate = v; }},
    {"redraw", "a fraction from 0 to 1", [](double v) { return v >= 0.0 && v <= 1.0; }, [](Command& c, double v) { c.redraw = v; }},
    {"connections", "a fraction above 0 and at most 1", [](double v) { return v > 0.0 && v <= 1.0; },
     [](Command& c, double v) { c.settings.connections = v; }},
    {"margin", "a decimal from 0 to 100", [](double v) { return v >= 0.0 && v <= 100.0; },
     [](Command& c, double v) { c.settings.margin = v; }},
    // lambda is held in millionths: a finer value would be rounded, and one that rounds to none
    // would be no held notes at all.
    {"sequence", "a decimal from 0 to 1000, 0 or at least 0.000001",
     [](double v) { return v == 0.0 || (v >= 1e-6 && v <= 1000.0); }, [](Command& c, double v) { c.settings.lambda = v; }},
};

// Null for an option that is no decimal; the pointer leads into the table and stays good.
const DecimalRule* FindDecimal(const std::string& option)
{
    for (const DecimalRule& rule : kDecimals)
        if (option == rule.option) return &rule;
    return nullptr;
}

// Tries the choices in turn and collects the names of those that did not fit, so that the message
// can list them. value changes on a match alone; shown is the text as the message quotes it.
template <typename Enum, std::size_t Count>
std::string Choice(const std::string& option, const std::string& text, const std::string& shown, const Enum (&choices)[Count],
                   Enum& value)
{
    std::string names;
    for (Enum choice : choices) {
        if (text == hopfield::Name(choice)) {
            value = choice;
            return {};
        }
        names += (names.empty() ? "" : ", ") + std::string(hopfield::Name(choice));
    }
    return "--" + option + ": " + shown + " is not one of " + names;
}

// SIDE:FRACTION, such as bottom:0.5, into side and fraction; false where the text is not one.
bool ReadSide(const std::string& text, Side& side, double& fraction)
{
    // Without a colon, word is the whole text, and the test further down refuses it before colon +
    // 1 is used.
    const std::size_t colon = text.find(':');
    const std::string word = text.substr(0, colon);
    const Side sides[] = {Side::top, Side::bottom, Side::left, Side::right};
    const char* names[] = {"top", "bottom", "left", "right"};
    side = Side::none;
    for (std::size_t k = 0; k < 4; ++k)
        if (word == names[k]) side = sides[k];
    fraction = -1.0;
    // side goes back to none on any fault, such as the 1.5 of bottom:1.5, so that side alone tells
    // whether one is set; fraction may still hold the refused number.
    if (side == Side::none || colon == std::string::npos || !PlainDecimal(text.substr(colon + 1), fraction) ||
        !(fraction >= 0.0 && fraction <= 1.0)) {
        side = Side::none;
        return false;
    }
    return true;
}

std::string SetHide(Command& command, const std::string& text, const std::string& shown)
{
    if (!ReadSide(text, command.hide, command.hide_fraction))
        return "--hide: " + shown + " is not SIDE:FRACTION, SIDE one of top, bottom, left, right and FRACTION from 0 to 1";
    return {};
}

// SIDE:FRACTION as --hide takes it, or a pattern file whose on cells are held.
std::string SetClamp(Command& command, const std::string& text, const std::string& shown)
{
    // A clamp given before, by file or by cells, is dropped first, and ReadSide resets the side:
    // the form given last is the one that stands.
    command.clamp_file.clear();
    command.clamp_cells.clear();
    if (ReadSide(text, command.clamp, command.clamp_fraction)) return {};
    // A known side before a colon is taken as a mistyped SIDE:FRACTION: top:2 is refused, while
    // top with no colon, or notes:2, is kept as a file's name.
    const std::size_t colon = text.find(':');
    for (const char* side : {"top", "bottom", "left", "right"})
        if (colon != std::string::npos && text.substr(0, colon) == side)
            return "--clamp: " + shown + " is not SIDE:FRACTION, SIDE one of top, bottom, left, right and FRACTION from 0 to 1";
    if (text.empty()) return "--clamp: '' is neither SIDE:FRACTION nor a file";
    command.clamp_file = text;
    return {};
}

std::string SetWord(Command& command, const std::string& option, const std::string& word, const std::string& shown)
{
    hopfield::Settings& s = command.settings;
    // The beta task runs on the continuous memory whatever rule is named. Elsewhere a rule of the
    // table turns modern off again; under modern, settings.rule keeps its earlier value.
    if (option == "rule") {
        // The rules of the table (rules/rule.h), and the continuous memory, which runs apart.
        command.modern = word == "modern" || command.task == Task::beta;
        if (word == "modern") return {};
        std::string names;
        for (const hopfield::RuleEntry* rule : hopfield::Rules()) {
            if (word == rule->name) {
                s.rule = rule->rule;
                return {};
            }
            names += std::string(rule->name) + ", ";
        }
        return "--" + option + ": " + shown + " is not one of " + names + "modern";
    }
    if (option == "update") {
        const Update updates[] = {Update::sync, Update::async, Update::random};
        return Choice(option, word, shown, updates, s.update);
    }
    if (option == "tie") {
        const Tie ties[] = {Tie::keep, Tie::on, Tie::off};
        return Choice(option, word, shown, ties, s.tie);
    }
    if (option == "states") {
        const Values values[] = {Values::bipolar, Values::binary};
        return Choice(option, word, shown, values, s.values);
    }
    if (option == "dilution") {
        const hopfield::Dilution dilutions[] = {hopfield::Dilution::symmetric, hopfield::Dilution::asymmetric};
        return Choice(option, word, shown, dilutions, s.dilution);
    }
    if (option == "hide") return SetHide(command, word, shown);
    if (option == "clamp") return SetClamp(command, word, shown);
    if (option == "connect") {
        if (word.empty()) return "--connect: '' is not all, restricted or a plan such as v0-3:h,v4-7:h,h:h";
        command.connect = word;
        return {};
    }
    if (option == "method") {
        const hopfield::Method methods[] = {hopfield::Method::exact, hopfield::Method::sample, hopfield::Method::cd};
        return Choice(option, word, shown, methods, command.boltzmann.method);
    }
    if (option == "order") {
        // Names separated by commas, as the patterns' names are written (a name holds no comma's
        // meaning here: one that contains a comma cannot be given).
        command.order.clear();
        // The loop ends by its returns: A,C,B is cut at 0, 2 and 4. An empty name, as in A,,B or
        // after a last comma, is refused.
        for (std::size_t from = 0;;) {
            const std::size_t comma = word.find(',', from);
            command.order.push_back(word.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
            if (command.order.back().empty())
                return "--order: " + shown + " is not names separated by commas, such as A,C,B";
            if (comma == std::string::npos) return {};
            from = comma + 1;
        }
    }
    return "--" + option + " is not an option";
}

// Checks values given one by one against [low, high] (above low where open), and how many.
std::string CheckEach(const std::string& option, const std::vector<double>& values, const std::vector<std::string>& shown,
                      double low, double high, bool open, const std::string& what)
{
    // The test is turned round with ! so that NaN, which fails both comparisons, is refused too.
    // shown must be as long as values, since the message takes its entry k.
    for (std::size_t k = 0; k < values.size(); ++k)
        if (!((open ? values[k] > low : values[k] >= low) && values[k] <= high)) return "--" + option + ": " + shown[k] + " is not " + what;
    return {};
}

// A bound as a person writes it: 1, 0.5.
std::string Plain(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string GridValues(const std::string& option, const std::vector<double>& values, const std::vector<std::string>& shown,
                       double high, std::vector<double>& into)
{
    if (values.empty() || values.size() > 200)
        return "--" + option + ": from 1 to 200 values are needed, not " + std::to_string(values.size());
    const std::string fault = CheckEach(option, values, shown, 0.0, high, false, "a number from 0 to " + Plain(high));
    // into is written after the checks, so a refused list leaves the earlier values in place.
    if (fault.empty()) into = values;
    return fault;
}

// A plain decimal, or FROM:TO[:STEP] of them, each value FROM + k STEP worked out in whole units of the
// finest decimal given and divided once, so that 0.01:0.2:0.01 holds 0.07 exactly as 0.07 reads.
// Without STEP, one unit of the finest of FROM and TO. Values from low to high, at most 200.
std::string DecimalRange(const std::string& option, const std::string& text, double low, double high,
                         std::vector<double>& values)
{
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon - from));
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    std::uint64_t digits[3] = {0, 0, 1};
    int decimals[3] = {0, 0, 0};
    double read[3] = {0.0, 0.0, 1.0};
    // The arrays hold three parts, so a fourth is refused here and the loop is not entered.
    bool parsed = parts.size() <= 3;
    for (std::size_t k = 0; parsed && k < parts.size(); ++k) {
        parsed = PlainDecimal(parts[k], read[k]);
        // Zeros at the end of the decimals add no unit finer than the digits before them.
        std::string whole = parts[k];
        // 0.10 becomes 0.1 with one decimal, 5. becomes 5 with none, and 0.0 ends as 0.
        const std::size_t point = whole.find('.');
        if (point != std::string::npos) {
            while (whole.back() == '0') whole.pop_back();
            if (whole.back() == '.') whole.pop_back();
        }
        decimals[k] = point == std::string::npos || point >= whole.size() ? 0 : static_cast<int>(whole.size() - point - 1);
        whole.erase(std::remove(whole.begin(), whole.end(), '.'), whole.end());
        // With the point gone 0.25 reads as 025, so 25 in units of 10^-2. stoull is called on a
        // part that parsed, with at most 15 significant digits, and so cannot throw; .0 has
        // nothing left and counts as 0.
        digits[k] = parsed && !whole.empty() ? std::stoull(whole) : 0;
    }
    // Treated as FROM equal to TO, which gives a count of 1 further down.
    if (parts.size() == 1) {  // one value
        read[1] = read[0];
        digits[1] = digits[0];
        decimals[1] = decimals[0];
    }
    const std::string shape = option + ": '" + text + "' is not a decimal, FROM:TO or FROM:TO:STEP, decimals (at most 15 digits, no exponent) with ";
    if (!parsed || read[0] < low || read[1] > high || (parts.size() == 3 && !(read[2] > 0.0)))
        return shape + Plain(low) + " <= FROM <= TO <= " + Plain(high) + " and STEP above 0";
    if (read[0] > read[1]) return option + ": '" + text + "' counts down; FROM must not be above TO";
    // For 0.01:0.2:0.01 the decimals are 2, 1 and 2: finest is 2, unit 100, and the parts become
    // 1, 20 and 1. That makes 20 values, the seventh being 7 / 100.
    const int finest = std::max({decimals[0], decimals[1], parts.size() == 3 ? decimals[2] : 0});
    // Values up to 10 in units of 10^-18 fit 64 bits; finer units would wrap around.
    if (finest > 18) return option + ": '" + text + "' has a digit past the 18th decimal place; at most 18 are taken";
    std::uint64_t unit = 1, scaled[3];
    for (int k = 0; k < finest; ++k) unit *= 10;
    for (std::size_t k = 0; k < 3; ++k) {
        // FROM and TO are at most 10, which 64 bits hold in units of 10^-18; a STEP past that
        // passes TO from FROM at once, and is taken as the largest whole number, never wrapped.
        scaled[k] = digits[k];
        for (int d = decimals[k]; d < finest; ++d)
            if (__builtin_mul_overflow(scaled[k], std::uint64_t{10}, &scaled[k])) scaled[k] = UINT64_MAX;
    }
    if (parts.size() < 3) scaled[2] = 1;
    // Whole division, so TO is left out when STEP does not land on it: 0:1:0.3 gives 0, 3, 6 and 9
    // tenths. FROM is not above TO here, so the difference cannot wrap.
    const std::uint64_t count = (scaled[1] - scaled[0]) / scaled[2] + 1;
    if (count > 200) return option + ": '" + text + "' makes more than 200 values; take a larger STEP";
    // Emptied after the last check, so a refused text leaves the values set before. k stays below
    // 200, and no sum passes TO in whole units.
    values.clear();
    for (std::uint64_t k = 0; k < count; ++k)
        values.push_back(static_cast<double>(scaled[0] + k * scaled[2]) / static_cast<double>(unit));
    return {};
}

// The sweep's betas: FROM:TO[:FACTOR].
std::string SetBetaLadder(Command& command, const std::string& text)
{
    // Without a second colon, second is npos, and second - first - 1 is a length past the end,
    // which substr cuts to the rest of the text. FACTOR then keeps the value the command has.
    const std::size_t first = text.find(':'), second = first == std::string::npos ? first : text.find(':', first + 1);
    const bool parsed = first != std::string::npos && PlainDecimal(text.substr(0, first), command.beta) &&
                        PlainDecimal(text.substr(first + 1, second - first - 1), command.beta_to) &&
                        (second == std::string::npos || PlainDecimal(text.substr(second + 1), command.beta_factor));
    // The parts are read straight into the command, so after a refusal some of them may already be
    // changed.
    if (!parsed || !(command.beta > 0.0) || command.beta_to > 1e6 || !(command.beta_factor > 1.0))
        return "--beta: '" + text + "' is not FROM:TO or FROM:TO:FACTOR, decimals (at most 15 digits, no exponent) with 0 < FROM <= TO <= 1000000 and FACTOR above 1";
    if (command.beta > command.beta_to) return "--beta: '" + text + "' counts down; FROM must not be above TO";
    // By here FROM is above 0 and not above TO, and FACTOR is above 1, which a ladder that climbs
    // by multiplying needs to reach its end.
    if (hopfield::BetaLadder(command.beta, command.beta_to, command.beta_factor).size() >= 1000)
        return "--beta: '" + text + "' makes 1000 values or more; take a larger FACTOR";
    return {};
}

// The capacity's pattern counts: FROM:TO[:STEP].
std::string SetCountRange(Command& command, const std::string& count)
{
    const std::size_t first = count.find(':'), second = first == std::string::npos ? first : count.find(':', first + 1);
    std::uint64_t from = 0, to = 0, step = 1;
    const bool parsed = first != std::string::npos && WholeNumber(count.substr(0, first), from) &&
                        WholeNumber(count.substr(first + 1, second - first - 1), to) &&
                        (second == std::string::npos || WholeNumber(count.substr(second + 1), step));
    // TO is held to 1000000, which bounds the list CapacityCounts later builds, even with a STEP
    // of 1.
    if (!parsed || from < 1 || step < 1 || to > 1000000)
        return "--count: '" + count + "' is not FROM:TO or FROM:TO:STEP, whole numbers with 1 <= FROM <= TO and STEP >= 1";
    if (from > to) return "--count: '" + count + "' counts down; FROM must not be above TO";
    hopfield::CapacityOptions& c = command.capacity;
    c.from = static_cast<std::size_t>(from);
    c.to = static_cast<std::size_t>(to);
    c.step = static_cast<std::size_t>(step);
    // CapacityCounts prefers counts given one by one, so an old list left here would hide the new
    // range.
    command.counts.clear();
    return {};
}

}  // namespace

// flip is asked first, as WholeBounds knows it too and would make it whole. A default Command will
// do for the lookup, because the task changes a bound and not the names.
Takes OptionTakes(const std::string& option)
{
    std::uint64_t low = 0, high = 0;
    if (option == "flip") return Takes::whole_or_fraction;
    if (WholeBounds(Command{}, option, low, high)) return Takes::whole;
    if (FindDecimal(option) != nullptr) return Takes::decimal;
    for (const char* word : {"rule", "update", "tie", "states", "hide", "order", "dilution", "clamp", "connect", "method"})
        if (option == word) return Takes::word;
    if (option == "clip") return Takes::flag;
    return Takes::unknown;
}

// capacity --threshold best: each covariance row at the theta that recalls most.
std::string SetBestThreshold(Command& command)
{
    if (command.task != Task::capacity)
        return "--threshold best is capacity's: each row at the threshold that recalls most; recall and map take a number";
    command.capacity.best_threshold = true;
    // Cleared, so that no number given earlier stands beside the search for the best.
    command.settings.threshold.reset();
    return {};
}

// Options with a form of their own are taken first: best, count, load, and temperature or beta in
// the tasks that sweep them. Elsewhere the same name falls through to a single value, so a
// temperature of 0:1:0.1 is a range for phase and refused for recall.
std::string SetOptionText(Command& command, const std::string& option, const std::string& text)
{
    if (option == "threshold" && text == "best") return SetBestThreshold(command);
    if (option == "count") return SetCountRange(command, text);
    if (option == "load") return DecimalRange("--load", text, 0.0, 1.0, command.phase.loads);
    if (option == "temperature" && command.task == Task::phase)
        return DecimalRange("--temperature", text, 0.0, 10.0, command.phase.temperatures);
    if (option == "beta" && command.task == Task::beta) {
        command.betas.clear();
        return SetBetaLadder(command, text);
    }
    const std::string shown = "'" + text + "'";
    switch (OptionTakes(option)) {
    case Takes::whole:
    case Takes::whole_or_fraction: {
        std::uint64_t value = 0, low = 0, high = 0;
        // The bounds are fetched for the message alone; SetOption looks them up again. Text for
        // flip is read here too, so 3 means 3 cells, while a fraction comes in through the double
        // overload.
        WholeBounds(command, option, low, high);
        if (!WholeNumber(text, value)) return WholeFault(option, shown, low, high);
        return SetOption(command, option, value, shown);
    }
    case Takes::decimal: {
        double value = 0.0;
        // Plain decimals only, so that no C library reads the text its own way; a threshold may
        // be below 0.
        const bool negative = option == "threshold" && text.starts_with('-');
        const bool read = PlainDecimal(negative ? text.substr(1) : text, value);
        if (negative) value = -value;
        // Text that could not be read goes on as NaN, which SetOption refuses like a value out of
        // range, so that one message for the option serves both.
        const std::string fault = SetOption(command, option, read ? value : std::numeric_limits<double>::quiet_NaN(), shown);
        // The form a decimal takes is said where the text was no value at all, or out of range.
        if (fault.empty() || option == "noise" || (read && fault.find(" is not ") == std::string::npos)) return fault;
        return fault + " (plain digits and a point: at most 15 digits, no exponent)";
    }
    case Takes::word: return SetWord(command, option, text, shown);
    case Takes::flag: return "--" + option + " takes no value";
    case Takes::unknown: break;
    }
    return "--" + option + " is not an option";
}

// A whole number given to a decimal option is taken as a real: temperature 1 is 1.0. For flip it
// is a number of cells, so 1 is one cell here, while the double 1.0 is all of them.
std::string SetOption(Command& command, const std::string& option, std::uint64_t value, const std::string& shown)
{
    std::uint64_t low = 0, high = 0;
    if (OptionTakes(option) == Takes::decimal) return SetOption(command, option, static_cast<double>(value), shown);
    if (!WholeBounds(command, option, low, high)) return "--" + option + " takes no whole number";
    if (value < low || value > high) return WholeFault(option, shown, low, high);
    SetWhole(command, option, value);
    return {};
}

std::string SetOption(Command& command, const std::string& option, double value, const std::string& shown)
{
    // Comes before the bounds test, because WholeBounds lists flip as well and its fraction would
    // be refused there.
    if (option == "flip") {
        if (!(value >= 0.0 && value <= 1.0)) return "--flip: " + shown + " is not a whole number of cells or a fraction of them from 0 to 1";
        command.flip_fraction = value;
        return {};
    }
    // A real, or a whole number past every bound, is no value of a whole-number option.
    if (std::uint64_t low = 0, high = 0; WholeBounds(command, option, low, high)) return WholeFault(option, shown, low, high);
    const DecimalRule* rule = FindDecimal(option);
    if (rule == nullptr) return "--" + option + " takes no decimal";
    // The NaN that SetOptionText passes for unreadable text stops here, as infinity does.
    if (!(std::isfinite(value) && rule->holds(value))) return "--" + option + ": " + shown + " is not " + rule->what;
    // A beta or an activity too small to divide by: 1 / beta and 1 / (N a (1 - a)) would overflow,
    // and every energy would be no number.
    if ((option == "beta" || option == "activity") && value < 1e-300)
        return "--" + option + ": " + shown + " is too small to give numbers; take at least 1e-300";
    // Held notes' lambda is held in millionths: a finer digit would be rounded away unsaid.
    if (option == "sequence" && std::fabs(value * 1e6 - std::round(value * 1e6)) > 1e-3)
        return "--sequence: " + shown + " has a digit past the sixth decimal place; held notes' lambda is taken to millionths";
    rule->set(command, value);
    return {};
}

std::string SetOption(Command& command, const std::string& option, const std::string& value, const std::string& shown)
{
    // threshold is a decimal option that also takes one word, best, so it is settled before the
    // test that would refuse words for it.
    if (option == "threshold")
        return value == "best" ? SetBestThreshold(command) : "--threshold takes a number (or best, for capacity), not " + shown;
    if (OptionTakes(option) != Takes::word) return "--" + option + " takes no word";
    return SetWord(command, option, value, shown);
}

std::string SetFlag(Command& command, const std::string& option, bool value)
{
    if (OptionTakes(option) != Takes::flag) return "--" + option + " is not a flag";
    // clip is the one flag OptionTakes knows, so the setting needs no lookup; a second flag would
    // need one.
    command.settings.clip = value;
    return {};
}

std::string SetCounts(Command& command, const std::vector<std::uint64_t>& counts, const std::vector<std::string>& shown)
{
    if (counts.empty()) return "--count: no pattern counts to try";
    for (std::size_t k = 0; k < counts.size(); ++k)
        if (counts[k] < 1 || counts[k] > 1000000) return "--count: " + shown[k] + " is not a whole number from 1 to 1000000";
    // Order and repeats are kept, and CapacityCounts then uses this list in place of FROM:TO:STEP.
    command.counts.assign(counts.begin(), counts.end());
    return {};
}

std::string SetBetas(Command& command, const std::vector<double>& betas, const std::vector<std::string>& shown)
{
    if (betas.empty()) return "--beta: no values to sweep";
    // As many as a ladder the command takes (FROM:TO:FACTOR): a sweep is a few hundred runs at most.
    if (betas.size() >= 1000) return "--beta: " + std::to_string(betas.size()) + " values; a sweep takes fewer than 1000";
    const std::string fault = CheckEach("beta", betas, shown, 0.0, 1e6, true, "a number above 0 and at most 1000000");
    // Stored once all have passed; the lower bound is open in the check, so a beta of 0 is
    // refused.
    if (fault.empty()) command.betas = betas;
    return fault;
}

std::string SetLoads(Command& command, const std::vector<double>& loads, const std::vector<std::string>& shown)
{
    // Loads end at 1 and temperatures at 10, the same limits SetOptionText gives DecimalRange;
    // change both together.
    return GridValues("load", loads, shown, 1.0, command.phase.loads);
}

std::string SetTemperatures(Command& command, const std::vector<double>& temperatures, const std::vector<std::string>& shown)
{
    return GridValues("temperature", temperatures, shown, 10.0, command.phase.temperatures);
}
