#include "options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "modern.h"

namespace {

using hopfield::Rule;
using hopfield::Tie;
using hopfield::Update;
using hopfield::Values;

// The options' values as typed; checked by Convert, so that every fault is said in one plain line.
struct Typed {
    std::string rule = "hebb", degree = "3", update = "async", tie = "keep", states = "bipolar";
    std::string max_steps = "100", seed = "1", flip = "0";
    std::string neurons, count, trials = "20", noise = "0.1";
    std::string beta, hide, temperature;
    std::string load, sweeps = "40", phase_trials = "5";
};

bool WholeNumber(const std::string& text, std::uint64_t& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, fault] = std::from_chars(text.data(), end, value);
    return !text.empty() && fault == std::errc() && stop == end;
}

std::string Bounded(const std::string& option, const std::string& text, std::uint64_t low, std::uint64_t high,
                    std::uint64_t& value)
{
    if (WholeNumber(text, value) && value >= low && value <= high) return {};
    return option + ": '" + text + "' is not a whole number from " + std::to_string(low) + " to " + std::to_string(high);
}

template <typename Enum, std::size_t Count>
std::string Choice(const std::string& option, const std::string& text, const Enum (&choices)[Count], Enum& value)
{
    std::string names;
    for (Enum choice : choices) {
        if (text == hopfield::Name(choice)) {
            value = choice;
            return {};
        }
        names += (names.empty() ? "" : ", ") + std::string(hopfield::Name(choice));
    }
    return option + ": '" + text + "' is not one of " + names;
}

// A bound as a person writes it: 1, 0.5.
std::string Plain(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A plain decimal (digits and at most one point, at most 15 digits), read as its digits as a whole
// number divided by a power of ten: both exact in a double, so the one rounding of the division
// gives the nearest double on every platform, whatever its C library's strtod does.
bool PlainDecimal(const std::string& text, double& value)
{
    const std::size_t point = text.find('.');
    if (text.empty() || text == "." || text.find_first_not_of("0123456789.") != std::string::npos ||
        point != text.rfind('.'))
        return false;
    std::uint64_t digits = 0;
    int significant = 0, decimals = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '.') continue;
        if (digits > 0 || text[k] != '0') ++significant;
        if (significant > 15) return false;
        digits = digits * 10 + static_cast<std::uint64_t>(text[k] - '0');
        if (point != std::string::npos && k > point) ++decimals;
    }
    if (decimals > 22) return false;
    double scale = 1.0;
    for (int k = 0; k < decimals; ++k) scale *= 10.0;
    value = static_cast<double>(digits) / scale;
    return true;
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
    bool parsed = parts.size() <= 3;
    for (std::size_t k = 0; parsed && k < parts.size(); ++k) {
        parsed = PlainDecimal(parts[k], read[k]);
        const std::size_t point = parts[k].find('.');
        decimals[k] = point == std::string::npos ? 0 : static_cast<int>(parts[k].size() - point - 1);
        std::string whole = parts[k];
        whole.erase(std::remove(whole.begin(), whole.end(), '.'), whole.end());
        digits[k] = parsed ? std::stoull(whole) : 0;
    }
    if (parts.size() == 1) {  // one value
        read[1] = read[0];
        digits[1] = digits[0];
        decimals[1] = decimals[0];
    }
    const std::string shape = option + ": '" + text + "' is not a decimal, FROM:TO or FROM:TO:STEP, decimals (at most 15 digits, no exponent) with ";
    if (!parsed || read[0] < low || read[1] > high || (parts.size() == 3 && !(read[2] > 0.0)))
        return shape + Plain(low) + " <= FROM <= TO <= " + Plain(high) + " and STEP above 0";
    if (read[0] > read[1]) return option + ": '" + text + "' counts down; FROM must not be above TO";
    const int finest = std::max({decimals[0], decimals[1], parts.size() == 3 ? decimals[2] : 0});
    std::uint64_t unit = 1, scaled[3];
    for (int k = 0; k < finest; ++k) unit *= 10;
    for (std::size_t k = 0; k < 3; ++k) {
        scaled[k] = digits[k];
        for (int d = decimals[k]; d < finest; ++d) scaled[k] *= 10;
    }
    if (parts.size() < 3) scaled[2] = 1;
    const std::uint64_t count = (scaled[1] - scaled[0]) / scaled[2] + 1;
    if (count > 200) return option + ": '" + text + "' makes more than 200 values; take a larger STEP";
    values.clear();
    for (std::uint64_t k = 0; k < count; ++k)
        values.push_back(static_cast<double>(scaled[0] + k * scaled[2]) / static_cast<double>(unit));
    return {};
}

// beta: one positive decimal, or for the sweep FROM:TO[:FACTOR].
std::string ConvertBeta(const std::string& text, Command& command)
{
    if (command.task != Task::beta) {
        if (PlainDecimal(text, command.beta) && command.beta > 0.0 && command.beta <= 1e6) return {};
        return "--beta: '" + text + "' is not a decimal above 0 and at most 1000000 (plain digits and a point: at most 15 digits, no exponent)";
    }
    const std::size_t first = text.find(':'), second = first == std::string::npos ? first : text.find(':', first + 1);
    const bool parsed = first != std::string::npos && PlainDecimal(text.substr(0, first), command.beta) &&
                        PlainDecimal(text.substr(first + 1, second - first - 1), command.beta_to) &&
                        (second == std::string::npos || PlainDecimal(text.substr(second + 1), command.beta_factor));
    if (!parsed || !(command.beta > 0.0) || command.beta_to > 1e6 || !(command.beta_factor > 1.0))
        return "--beta: '" + text + "' is not FROM:TO or FROM:TO:FACTOR, decimals (at most 15 digits, no exponent) with 0 < FROM <= TO <= 1000000 and FACTOR above 1";
    if (command.beta > command.beta_to) return "--beta: '" + text + "' counts down; FROM must not be above TO";
    if (hopfield::BetaLadder(command.beta, command.beta_to, command.beta_factor).size() >= 1000)
        return "--beta: '" + text + "' makes 1000 values or more; take a larger FACTOR";
    return {};
}

// SIDE:FRACTION, such as bottom:0.5.
std::string ConvertHide(const std::string& text, Command& command)
{
    const std::size_t colon = text.find(':');
    const std::string side = text.substr(0, colon);
    const Side sides[] = {Side::top, Side::bottom, Side::left, Side::right};
    const char* names[] = {"top", "bottom", "left", "right"};
    for (std::size_t k = 0; k < 4; ++k)
        if (side == names[k]) command.hide = sides[k];
    double fraction = -1.0;
    if (command.hide == Side::none || colon == std::string::npos || !PlainDecimal(text.substr(colon + 1), fraction) ||
        !(fraction >= 0.0 && fraction <= 1.0))
        return "--hide: '" + text + "' is not SIDE:FRACTION, SIDE one of top, bottom, left, right and FRACTION from 0 to 1";
    command.hide_fraction = fraction;
    return {};
}

// The phase diagram's grid and its runs.
std::string ConvertPhase(const Typed& typed, Command& command)
{
    hopfield::PhaseOptions& p = command.phase;
    std::uint64_t number = 0;
    std::string fault;
    if (!(fault = Bounded("--neurons", typed.neurons, 1, 1u << 20, number)).empty()) return fault;
    p.neurons = static_cast<std::size_t>(number);
    if (!(fault = DecimalRange("--load", typed.load, 0.0, 1.0, p.loads)).empty()) return fault;
    if (!(fault = DecimalRange("--temperature", typed.temperature, 0.0, 10.0, p.temperatures)).empty()) return fault;
    if (!(fault = Bounded("--trials", typed.phase_trials, 1, 1000, number)).empty()) return fault;
    p.trials = static_cast<std::size_t>(number);
    if (!(fault = Bounded("--sweeps", typed.sweeps, 0, 100000, number)).empty()) return fault;
    p.sweeps = static_cast<int>(number);
    const Rule rule = command.settings.rule;
    if (command.modern)
        return "--rule modern has no phase diagram: its states are continuous; the beta subcommand sweeps its beta";
    if (rule != Rule::hebb && rule != Rule::storkey && rule != Rule::pinv)
        return std::string("--rule ") + hopfield::Name(rule) +
               " has no phase diagram: noisy neurons are the hebb, storkey and pinv rules', whose net input sets the odds";
    return {};
}

std::string Convert(const Typed& typed, Command& command)
{
    hopfield::Settings& s = command.settings;
    std::uint64_t number = 0;
    std::string fault;
    const Rule rules[] = {Rule::hebb, Rule::storkey, Rule::pinv, Rule::dense, Rule::exp};
    const Update updates[] = {Update::sync, Update::async, Update::random};
    const Tie ties[] = {Tie::keep, Tie::on, Tie::off};
    const Values values[] = {Values::bipolar, Values::binary};
    command.modern = typed.rule == "modern" || command.task == Task::beta;
    if (!command.modern && !(fault = Choice("--rule", typed.rule, rules, s.rule)).empty()) return fault + ", modern";
    if (!(fault = Choice("--update", typed.update, updates, s.update)).empty()) return fault;
    if (!(fault = Choice("--tie", typed.tie, ties, s.tie)).empty()) return fault;
    if (!(fault = Choice("--states", typed.states, values, s.values)).empty()) return fault;
    if (!(fault = Bounded("--degree", typed.degree, 2, 64, number)).empty()) return fault;
    s.degree = static_cast<int>(number);
    if (!(fault = Bounded("--max-steps", typed.max_steps, 0, 1000000, number)).empty()) return fault;
    s.max_steps = static_cast<int>(number);
    if (!(fault = Bounded("--seed", typed.seed, 0, UINT64_MAX, s.seed)).empty()) return fault;
    if (!(fault = Bounded("--flip", typed.flip, 0, UINT32_MAX, number)).empty()) return fault;
    command.flips = static_cast<std::size_t>(number);
    if (!typed.hide.empty() && !(fault = ConvertHide(typed.hide, command)).empty()) return fault;
    if (!typed.beta.empty() && !(fault = ConvertBeta(typed.beta, command)).empty()) return fault;
    if (command.task == Task::phase) return ConvertPhase(typed, command);
    if (!typed.temperature.empty() &&
        (!PlainDecimal(typed.temperature, s.temperature) || s.temperature > 1000.0))
        return "--temperature: '" + typed.temperature +
               "' is not a decimal from 0 to 1000 (plain digits and a point: at most 15 digits, no exponent)";

    if (command.task != Task::capacity) return {};
    hopfield::CapacityOptions& c = command.capacity;
    if (!(fault = Bounded("--neurons", typed.neurons, 1, 1u << 20, number)).empty()) return fault;
    c.neurons = static_cast<std::size_t>(number);
    if (!(fault = Bounded("--trials", typed.trials, 1, 1000000, number)).empty()) return fault;
    c.trials = static_cast<std::size_t>(number);
    // FROM:TO[:STEP]
    const std::string& count = typed.count;
    const std::size_t first = count.find(':'), second = first == std::string::npos ? first : count.find(':', first + 1);
    std::uint64_t from = 0, to = 0, step = 1;
    const bool parsed = first != std::string::npos && WholeNumber(count.substr(0, first), from) &&
                        WholeNumber(count.substr(first + 1, second - first - 1), to) &&
                        (second == std::string::npos || WholeNumber(count.substr(second + 1), step));
    if (!parsed || from < 1 || step < 1 || to > 1000000)
        return "--count: '" + count + "' is not FROM:TO or FROM:TO:STEP, whole numbers with 1 <= FROM <= TO and STEP >= 1";
    if (from > to) return "--count: '" + count + "' counts down; FROM must not be above TO";
    c.from = static_cast<std::size_t>(from);
    c.to = static_cast<std::size_t>(to);
    c.step = static_cast<std::size_t>(step);
    // Plain decimals only, so that strtod meets nothing that C libraries read differently.
    const std::string& text = typed.noise;
    char* stop = nullptr;
    const double noise = text.find_first_not_of("0123456789.") == std::string::npos ? std::strtod(text.c_str(), &stop) : -1.0;
    if (text.empty() || stop != text.c_str() + text.size() || !(noise >= 0.0 && noise <= 1.0))
        return "--noise: '" + typed.noise + "' is not a fraction from 0 to 1";
    c.noise = noise;
    return {};
}

// Which memories a subcommand runs: the discrete ones only (map, weights), or the continuous one too.
enum class Memories { discrete, all };

// The options that shape the memory and its dynamics, shared by the subcommands.
void AddMemoryOptions(CLI::App& app, Typed& typed, bool with_dynamics, Memories memories = Memories::all)
{
    app.add_option("--rule", typed.rule, memories == Memories::all
                                             ? "learning rule: hebb, storkey, pinv, dense, exp or modern (continuous)"
                                             : "learning rule: hebb, storkey, pinv, dense or exp")
        ->type_name("RULE")->default_str("hebb");
    app.add_option("--degree", typed.degree, "n of F(x) = x^n for the dense rule, 2 or more")
        ->type_name("N")->default_str("3");
    app.add_option("--states", typed.states, "bipolar (-1/+1) or binary (0/1) states")
        ->type_name("KIND")->default_str("bipolar");
    if (!with_dynamics) return;
    // A discrete memory has no beta; --beta is still read there, to say so in words.
    app.add_option("--beta", typed.beta, "the modern rule's inverse temperature, above 0 (default 1/sqrt(N), the scale attention uses)")
        ->type_name("B")->group(memories == Memories::all ? "Options" : "");
    app.add_option("--update", typed.update, "sync (all at once), async (in index order) or random (a fresh order each step)")
        ->type_name("HOW")->default_str("async");
    app.add_option("--tie", typed.tie, "what a neuron does at net input 0: keep its state, turn on, or off")
        ->type_name("RULE")->default_str("keep");
    app.add_option("--max-steps", typed.max_steps, "the most steps a run takes")->type_name("N")->default_str("100");
    app.add_option("--seed", typed.seed, "seed of the random choices")->type_name("S")->default_str("1");
}

void AddPatterns(CLI::App& app, Command& command)
{
    app.add_option("--patterns", command.patterns,
                   "a pattern file (.cells) or Netpbm images (PBM, PGM) to learn, - for standard input; may be given more than once")
        ->type_name("FILE")->required()->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void AddStart(CLI::App& app, Command& command, Typed& typed)
{
    app.add_option("--start", command.start, "the start: a file, - for standard input, a stored pattern's name, or a mixture of them such as A+B+C")
        ->type_name("FILE|NAME")->default_str("-");
    app.add_option("--flip", typed.flip, "flip the sign of this many distinct cells of the start, chosen by --seed")
        ->type_name("K")->default_str("0");
    app.add_option("--hide", typed.hide, "hide the start's cells on one side: top, bottom, left or right, that fraction of its rows or columns")
        ->type_name("SIDE:FRACTION");
}

bool Given(const CLI::App& app, const std::string& name)
{
    const CLI::Option* option = app.get_option_no_throw(name);
    return option != nullptr && option->count() > 0;
}

// What the continuous memory cannot take, and beta where only it can take one.
std::string CheckModern(const CLI::App& app, const Command& command)
{
    if (command.task == Task::map && command.modern)
        return "map runs from every on/off state; the modern rule's states are continuous, so it has no such map";
    if (command.task == Task::map && Given(app, "--beta"))
        return "map has no beta: beta is the modern rule's, and map runs the discrete rules only";
    if (!command.modern) {
        if (Given(app, "--beta")) return "--beta is the modern rule's; give --rule modern with it";
        return {};
    }
    if (command.task == Task::weights)
        return "the modern rule has no weight matrix: every step weighs the stored patterns themselves";
    if (command.settings.update != Update::sync && Given(app, "--update"))
        return std::string("--update ") + hopfield::Name(command.settings.update) +
               " does not go with the modern rule: its step updates the whole state at once";
    if (Given(app, "--tie")) return "--tie does not apply to the modern rule: no neuron is ever at a tie to break";
    if (Given(app, "--states")) return "--states does not apply to the modern rule: its states are continuous values from -1 to 1";
    if (Given(app, "--degree")) return "--degree is the dense rule's; the modern rule has beta (--beta) instead";
    if (Given(app, "--temperature"))
        return "--temperature does not go with the modern rule: its states are continuous, and beta (--beta) sets how sharp its step is";
    return {};
}

// How many letters to insert, delete or change to make one word the other.
std::size_t Distance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The name a mistyped word most likely meant: the nearest within a typo or two, else the one name
// that it begins or that has a part it begins; "" where none is that near.
std::string Nearest(const std::string& typed, const std::vector<std::string>& names)
{
    const std::string_view word = std::string_view(typed).substr(typed.find_first_not_of('-') == std::string::npos ? 0 : typed.find_first_not_of('-'));
    std::string best;
    std::size_t best_distance = word.size() >= 5 ? 3 : 2, starts = 0;
    std::string started;
    for (const std::string& name : names) {
        const std::string_view bare = std::string_view(name).substr(name.find_first_not_of('-'));
        bool begun = false;  // the word begins the name or one of its parts: --max for --max-steps, --steps too
        for (std::size_t part = 0; part != std::string_view::npos && !begun; part = bare.find('-', part + 1))
            begun = word.size() >= 3 && bare.substr(part == 0 ? 0 : part + 1, word.size()) == word;
        if (begun) {
            ++starts;
            started = name;
        }
        const std::size_t distance = Distance(word, bare);
        if (distance < best_distance && 2 * distance <= word.size()) {
            best_distance = distance;
            best = name;
        }
    }
    return best.empty() && starts == 1 ? started : best;
}

// "a, b or c".
std::string Listed(const std::vector<std::string>& words, const char* last)
{
    std::string text;
    for (std::size_t k = 0; k < words.size(); ++k)
        text += (k == 0 ? "" : k + 1 == words.size() ? std::string(" ") + last + " " : ", ") + words[k];
    return text;
}

// The options a subcommand (or the program) takes; shown: only those its --help lists.
std::vector<std::string> OptionNames(const CLI::App& app, bool shown)
{
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        if (shown && option->get_group().empty()) continue;
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

// A subcommand or option that the command line names but the program has not, said with the one
// it most likely meant; "" where every such word is known. Only words that look like an option
// ("--word", "-x") are looked at, so that a value such as -1 or - passes.
std::string UnknownWord(CLI::App& app, const std::vector<std::string>& words)
{
    if (words.empty()) return {};
    std::vector<std::string> subcommands;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) subcommands.push_back(sub->get_name());
    const auto looks_like_option = [](const std::string& word) {
        return word.size() >= 2 && word[0] == '-' && (std::isalpha(static_cast<unsigned char>(word[1])) || (word[1] == '-' && word.size() > 2));
    };
    CLI::App* sub = nullptr;
    for (CLI::App* candidate : app.get_subcommands([](const CLI::App*) { return true; }))
        if (candidate->get_name() == words.front()) sub = candidate;
    if (sub == nullptr && !looks_like_option(words.front())) {
        const std::string meant = Nearest(words.front(), subcommands);
        return "'" + words.front() + "' is not a subcommand" +
               (meant.empty() ? " (the subcommands: " + Listed(subcommands, "and") + ")" : "; did you mean " + meant + "?");
    }
    const CLI::App& owner = sub != nullptr ? *sub : app;
    const std::vector<std::string> known = OptionNames(owner, false);
    for (std::size_t k = sub != nullptr ? 1 : 0; k < words.size(); ++k) {
        if (!looks_like_option(words[k])) continue;
        const std::string name = words[k].substr(0, words[k].find('='));
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        const std::string of = sub != nullptr ? sub->get_name() : "hopfield";
        std::vector<std::string> others;  // the subcommands that do take it, where some do
        for (const CLI::App* other : app.get_subcommands([](const CLI::App*) { return true; })) {
            const std::vector<std::string> theirs = OptionNames(*other, true);
            if (other != sub && std::find(theirs.begin(), theirs.end(), name) != theirs.end()) others.push_back(other->get_name());
        }
        if (!others.empty())
            return name + " is not an option of " + of + "; " + Listed(others, "and") + (others.size() == 1 ? " takes it" : " take it");
        const std::string meant = Nearest(name, OptionNames(owner, true));
        return name + " is not an option of " + of +
               (meant.empty() ? " (see hopfield " + (sub != nullptr ? of + " " : "") + "--help)" : "; did you mean " + meant + "?");
    }
    return {};
}

std::string OneLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

}  // namespace

Parsed ParseCommandLine(int argc, const char* const* argv)
{
    Parsed parsed;
    Command& command = parsed.command;
    Typed typed;
    bool json = false, csv = false;

    CLI::App app("Learn patterns into a Hopfield memory and watch it recall them.", "hopfield");
    app.set_version_flag("--version", "hopfield 1.1.0");
    app.require_subcommand(1, 1);
    const std::string pattern_files =
        "Patterns are text grids ('.' off, 'O' on), blocks separated by blank lines, '!Name: X' names the next;\n"
        "or Netpbm images (PBM, PGM; dark is on), several to a file, '# Name: X' names the next.\n";
    app.footer(pattern_files + "See hopfield help SUBCOMMAND (or hopfield SUBCOMMAND --help), and man hopfield.");

    CLI::App* recall = app.add_subcommand("recall", "run the dynamics from a start state to their end");
    AddPatterns(*recall, command);
    AddStart(*recall, command, typed);
    AddMemoryOptions(*recall, typed, true);
    recall->add_option("--temperature", typed.temperature,
                       "noise, 0 or more: at T > 0 a neuron turns on with probability 1/(1 + e^(-2h/T)) (hebb, storkey, pinv)")
        ->type_name("T")->default_str("0");
    recall->add_flag("--json", json, "print the run as JSON");

    CLI::App* map = app.add_subcommand("map", "run from every state (24 neurons at most) and report every end");
    AddPatterns(*map, command);
    AddMemoryOptions(*map, typed, true, Memories::discrete);
    map->get_option("--seed")->group("");  // its updates choose nothing at random
    map->add_flag("--json", json, "print the map as JSON");

    CLI::App* capacity = app.add_subcommand("capacity", "how many random patterns a memory recalls");
    capacity->add_option("--neurons", typed.neurons, "neurons of each memory")->type_name("N")->required();
    capacity->add_option("--count", typed.count, "the pattern counts to try")->type_name("FROM:TO[:STEP]")->required();
    capacity->add_option("--trials", typed.trials, "memories drawn for each count")->type_name("T")->default_str("20");
    capacity->add_option("--noise", typed.noise, "fraction of cells flipped in each start")->type_name("F")->default_str("0.1");
    AddMemoryOptions(*capacity, typed, true);
    capacity->add_flag("--json", json, "print the rows and the reference loads as JSON");
    capacity->add_flag("--csv", csv, "print the rows as CSV");

    CLI::App* weights = app.add_subcommand("weights", "print the learned weight matrix");
    AddPatterns(*weights, command);
    AddMemoryOptions(*weights, typed, false, Memories::discrete);
    weights->add_flag("--json", json, "print the matrix as JSON");

    CLI::App* beta = app.add_subcommand("beta", "sweep the modern memory's beta: what one start ends in at each");
    AddPatterns(*beta, command);
    AddStart(*beta, command, typed);
    beta->add_option("--beta", typed.beta, "the values of beta, log-spaced: from FROM, times FACTOR (2 unless given) up to TO")
        ->type_name("FROM:TO[:FACTOR]")->required();
    beta->add_option("--max-steps", typed.max_steps, "the most steps a run takes")->type_name("N")->default_str("100");
    beta->add_option("--seed", typed.seed, "seed of the flipped cells")->type_name("S")->default_str("1");
    beta->add_flag("--json", json, "print the sweep as JSON");
    beta->add_flag("--csv", csv, "print the sweep as CSV");

    CLI::App* phase = app.add_subcommand("phase", "the overlap noisy runs keep, over load and temperature, beside the theory");
    phase->add_option("--neurons", typed.neurons, "neurons of each memory")->type_name("N")->required();
    phase->add_option("--load", typed.load, "the loads P/N: one, or from FROM to TO by STEP (one unit of the finest decimal unless given)")
        ->type_name("FROM:TO[:STEP]")->required();
    phase->add_option("--temperature", typed.temperature, "the temperatures, as --load")->type_name("FROM:TO[:STEP]")->required();
    phase->add_option("--trials", typed.phase_trials, "memories drawn for each load, each run at every temperature")
        ->type_name("K")->default_str("5");
    phase->add_option("--sweeps", typed.sweeps, "random-order sweeps a run; its overlap is averaged over the second half")
        ->type_name("S")->default_str("40");
    phase->add_option("--rule", typed.rule, "learning rule: hebb, storkey or pinv")->type_name("RULE")->default_str("hebb");
    phase->add_option("--seed", typed.seed, "seed of the patterns and the noise")->type_name("S")->default_str("1");
    phase->add_flag("--json", json, "print the points as JSON");
    phase->add_flag("--csv", csv, "print the points as CSV");

    // Each subcommand's help ends in what it reads: pattern files, or (capacity) nothing but options.
    for (CLI::App* sub : {recall, map, weights, beta}) sub->footer(pattern_files + "See man hopfield.");
    capacity->footer("Each memory is of random patterns; no file is read. See man hopfield.");
    phase->footer("Each memory is of random patterns; no file is read. See man hopfield.");

    // The words after the program's name; "help [SUBCOMMAND]" is --help of the program or of that.
    std::vector<std::string> words(argv + 1, argv + argc);
    if (!words.empty() && words.front() == "help") {
        words.erase(words.begin());
        words.resize(std::min<std::size_t>(words.size(), 1));
        words.push_back("--help");
    }
    parsed.error = UnknownWord(app, words);
    if (!parsed.error.empty()) {
        parsed.status = kStatusUsage;
        return parsed;
    }

    try {
        std::vector<std::string> reversed(words.rbegin(), words.rend());  // as CLI11 takes them
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        std::ostringstream out, err;
        parsed.status = app.exit(e, out, err);
        parsed.output = out.str();
        // CLI11 leaves a second blank line where a subcommand has options its help does not list.
        for (std::size_t at; (at = parsed.output.find("\n\n\n")) != std::string::npos;) parsed.output.erase(at, 1);
        if (parsed.status != 0) {
            parsed.status = kStatusUsage;
            parsed.error = OneLine(e.what());
            if (app.get_subcommands().empty() && e.get_name() == "RequiredError")
                parsed.error = "a subcommand is needed: recall, map, capacity, weights, beta or phase (see hopfield --help)";
        }
        return parsed;
    }

    if (recall->parsed()) command.task = Task::recall;
    if (map->parsed()) command.task = Task::map;
    if (capacity->parsed()) command.task = Task::capacity;
    if (weights->parsed()) command.task = Task::weights;
    if (beta->parsed()) command.task = Task::beta;
    if (phase->parsed()) command.task = Task::phase;
    if (json && csv) {
        parsed.status = kStatusUsage;
        parsed.error = "--json and --csv cannot both be given";
        return parsed;
    }
    command.format = json ? Format::json : csv ? Format::csv : Format::text;
    parsed.error = Convert(typed, command);
    if (parsed.error.empty()) parsed.error = CheckModern(*app.get_subcommands().front(), command);
    if (!parsed.error.empty()) parsed.status = kStatusUsage;
    return parsed;
}
