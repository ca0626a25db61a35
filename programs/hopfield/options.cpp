#include "options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include <CLI/CLI.hpp>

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

std::string Convert(const Typed& typed, Command& command)
{
    hopfield::Settings& s = command.settings;
    std::uint64_t number = 0;
    std::string fault;
    const Rule rules[] = {Rule::hebb, Rule::storkey, Rule::pinv, Rule::dense, Rule::exp};
    const Update updates[] = {Update::sync, Update::async, Update::random};
    const Tie ties[] = {Tie::keep, Tie::on, Tie::off};
    const Values values[] = {Values::bipolar, Values::binary};
    if (!(fault = Choice("--rule", typed.rule, rules, s.rule)).empty()) return fault;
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

// The options that shape the memory and its dynamics, shared by the subcommands.
void AddMemoryOptions(CLI::App& app, Typed& typed, bool with_dynamics)
{
    app.add_option("--rule", typed.rule, "learning rule: hebb, storkey, pinv, dense or exp")
        ->type_name("RULE")->default_str("hebb");
    app.add_option("--degree", typed.degree, "n of F(x) = x^n for the dense rule, 2 or more")
        ->type_name("N")->default_str("3");
    app.add_option("--states", typed.states, "bipolar (-1/+1) or binary (0/1) states")
        ->type_name("KIND")->default_str("bipolar");
    if (!with_dynamics) return;
    app.add_option("--update", typed.update, "sync (all at once), async (in index order) or random (a fresh order each step)")
        ->type_name("HOW")->default_str("async");
    app.add_option("--tie", typed.tie, "what a neuron does at net input 0: keep its state, turn on, or off")
        ->type_name("RULE")->default_str("keep");
    app.add_option("--max-steps", typed.max_steps, "the most steps a run takes")->type_name("N")->default_str("100");
    app.add_option("--seed", typed.seed, "seed of the random choices")->type_name("S")->default_str("1");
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
    app.footer("Patterns are text grids ('.' off, 'O' on), blocks separated by blank lines, '!Name: X' names the next.\n"
               "See hopfield SUBCOMMAND --help, and man hopfield.");

    CLI::App* recall = app.add_subcommand("recall", "run the dynamics from a start state to their end");
    recall->add_option("--patterns", command.patterns, "the pattern file to learn (- for standard input)")
        ->type_name("FILE")->required();
    recall->add_option("--start", command.start, "the start: a file, - for standard input, or a stored pattern's name")
        ->type_name("FILE|NAME")->default_str("-");
    recall->add_option("--flip", typed.flip, "flip this many distinct cells of the start, chosen by --seed")
        ->type_name("K")->default_str("0");
    AddMemoryOptions(*recall, typed, true);
    recall->add_flag("--json", json, "print the run as JSON");

    CLI::App* map = app.add_subcommand("map", "run from every state (24 neurons at most) and report every end");
    map->add_option("--patterns", command.patterns, "the pattern file to learn (- for standard input)")
        ->type_name("FILE")->required();
    AddMemoryOptions(*map, typed, true);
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
    weights->add_option("--patterns", command.patterns, "the pattern file to learn (- for standard input)")
        ->type_name("FILE")->required();
    AddMemoryOptions(*weights, typed, false);
    weights->add_flag("--json", json, "print the matrix as JSON");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::ostringstream out, err;
        parsed.status = app.exit(e, out, err);
        parsed.output = out.str();
        if (parsed.status != 0) {
            parsed.status = kStatusUsage;
            parsed.error = OneLine(e.what());
            if (app.get_subcommands().empty() && e.get_name() == "RequiredError")
                parsed.error = "a subcommand is needed: recall, map, capacity or weights (see hopfield --help)";
        }
        return parsed;
    }

    if (recall->parsed()) command.task = Task::recall;
    if (map->parsed()) command.task = Task::map;
    if (capacity->parsed()) command.task = Task::capacity;
    if (weights->parsed()) command.task = Task::weights;
    if (json && csv) {
        parsed.status = kStatusUsage;
        parsed.error = "--json and --csv cannot both be given";
        return parsed;
    }
    command.format = json ? Format::json : csv ? Format::csv : Format::text;
    parsed.error = Convert(typed, command);
    if (!parsed.error.empty()) parsed.status = kStatusUsage;
    return parsed;
}
