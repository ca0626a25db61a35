/*
 * Turns the command line into a Command, or into an exit status with a one-line fault or the help
 * text. ParseCommandLine declares the subcommands to CLI11, looks for unknown words itself, and
 * lets CLI11 store the values as text in Typed. Convert then hands that text to SetOptionText
 * option by option, and CheckOptions judges the result, knowing which options were really typed.
 * The order matters: the task must be set before Convert, which branches on it, and each stage
 * runs only if the one before it found no fault.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <vector>

#include <CLI/CLI.hpp>

namespace {

// The options' values as typed; checked by Convert, so that every fault is said in one plain line.
struct Typed {
    // Defaults are kept as text, so they pass through the same conversion as typed values. The
    // help's default_str repeats them only for show; a changed default has to be changed in both
    // places.
    std::string rule = "hebb", degree = "3", update = "async", tie = "keep", states = "bipolar";
    std::string max_steps = "100", seed = "1", flip = "0";
    // neurons and count have no default, because the subcommands that use them make them required.
    std::string neurons, count, trials = "20", noise = "0.1";
    // Given or not: an empty value given is a fault of its own, not the default.
    std::optional<std::string> beta, hide, temperature, order, sequence, delay, threshold, activity, margin, max_epochs, connections,
        dilution, clamp, redraw, hidden, connect, method, cd, epochs, rate, samples;
    bool clip = false;
    // phase has its own trials text because its default is 5 where capacity's is 20; both end up
    // in the option "trials".
    std::string load, sweeps = "40", phase_trials = "5";
};

// The options given as text, one after another, each as its rule says (command.h); the first
// fault, or empty.
std::string SetAll(Command& command, std::initializer_list<std::pair<const char*, const std::string*>> options)
{
    // Stops at the first fault, so the order of the list decides which of several faults is
    // reported. The pointers must stay valid during the call; here they point into Typed.
    for (const auto& [option, text] : options)
        if (std::string fault = SetOptionText(command, option, *text); !fault.empty()) return fault;
    return {};
}

// The phase diagram's grid and its runs.
std::string ConvertPhase(const Typed& typed, Command& command)
{
    std::string fault;
    if (!(fault = SetOptionText(command, "neurons", typed.neurons)).empty()) return fault;
    if (!(fault = SetOptionText(command, "load", typed.load)).empty()) return fault;
    // The option is required for phase, so a value is there after a successful parse; an absent
    // one would be passed on as empty text.
    if (!(fault = SetOptionText(command, "temperature", typed.temperature.value_or(""))).empty()) return fault;
    // "trials" is filled from phase_trials here, not from trials.
    return SetAll(command, {{"trials", &typed.phase_trials}, {"sweeps", &typed.sweeps}});
}

std::string Convert(const Typed& typed, Command& command)
{
    // These have defaults and are set for every subcommand, even one that does not offer them.
    std::string fault = SetAll(command, {{"rule", &typed.rule},
                                         {"update", &typed.update},
                                         {"tie", &typed.tie},
                                         {"states", &typed.states},
                                         {"degree", &typed.degree},
                                         {"max-steps", &typed.max_steps},
                                         {"seed", &typed.seed},
                                         {"flip", &typed.flip}});
    if (!fault.empty()) return fault;
    // From here on an option is converted only if it was typed; otherwise command keeps the value
    // it was built with. A typed but empty value still goes to SetOptionText, so it can be refused
    // instead of passing for the default.
    if (typed.hide && !(fault = SetOptionText(command, "hide", *typed.hide)).empty()) return fault;
    if (typed.beta && !(fault = SetOptionText(command, "beta", *typed.beta)).empty()) return fault;
    if (typed.order && !(fault = SetOptionText(command, "order", *typed.order)).empty()) return fault;
    if (typed.sequence && !(fault = SetOptionText(command, "sequence", *typed.sequence)).empty()) return fault;
    if (typed.delay && !(fault = SetOptionText(command, "delay", *typed.delay)).empty()) return fault;
    if (typed.threshold && !(fault = SetOptionText(command, "threshold", *typed.threshold)).empty()) return fault;
    if (typed.activity && !(fault = SetOptionText(command, "activity", *typed.activity)).empty()) return fault;
    if (typed.margin && !(fault = SetOptionText(command, "margin", *typed.margin)).empty()) return fault;
    if (typed.max_epochs && !(fault = SetOptionText(command, "max-epochs", *typed.max_epochs)).empty()) return fault;
    if (typed.connections && !(fault = SetOptionText(command, "connections", *typed.connections)).empty()) return fault;
    if (typed.dilution && !(fault = SetOptionText(command, "dilution", *typed.dilution)).empty()) return fault;
    if (!(fault = SetFlag(command, "clip", typed.clip)).empty()) return fault;
    if (typed.clamp && !(fault = SetOptionText(command, "clamp", *typed.clamp)).empty()) return fault;
    if (typed.redraw && !(fault = SetOptionText(command, "redraw", *typed.redraw)).empty()) return fault;
    // phase leaves before the general --temperature below, because ConvertPhase sets its own,
    // along with the grid's other options.
    if (command.task == Task::phase) return ConvertPhase(typed, command);
    if (command.task == Task::boltzmann) {
        // text points to an optional: *text asks whether the option was typed, and **text is its
        // string. The first pair is spelled out so that the type of the whole list can be deduced.
        for (const auto& [option, text] : {std::pair{"hidden", &typed.hidden}, {"connect", &typed.connect}, {"method", &typed.method},
                                           {"cd", &typed.cd}, {"epochs", &typed.epochs}, {"rate", &typed.rate},
                                           {"samples", &typed.samples}})
            if (*text && !(fault = SetOptionText(command, option, **text)).empty()) return fault;
        return {};
    }
    if (typed.temperature && !(fault = SetOptionText(command, "temperature", *typed.temperature)).empty()) return fault;

    // Only capacity goes on: the other subcommands have no neurons, count, trials or noise to
    // convert, and an empty neurons or count would be passed on as if typed.
    if (command.task != Task::capacity) return {};
    if (!(fault = SetAll(command, {{"neurons", &typed.neurons}, {"trials", &typed.trials}, {"count", &typed.count}})).empty())
        return fault;
    return SetOptionText(command, "noise", typed.noise);
}

// Which memories a subcommand runs: the discrete ones only (map, weights), or the continuous one too.
enum class Memories { discrete, all };

// --rule's help: the table's rules (rules/rule.h), each with its note, and the continuous memory
// where the subcommand runs it.
std::string RuleHelp(Memories memories)
{
    std::vector<std::string> rules;
    // A rule with a note reads "name (note)", one without is the bare name, so the help follows
    // the table when a rule is added to it.
    for (const hopfield::RuleEntry* rule : hopfield::Rules())
        rules.push_back(std::string(rule->name) + (rule->note ? std::string(" (") + rule->note + ")" : ""));
    if (memories == Memories::all) rules.emplace_back("modern (continuous)");
    std::string help = "learning rule: ";
    // Three rules a, b and c come out as "a, b or c"; a single one stands alone, since k == 0 is
    // tested first.
    for (std::size_t k = 0; k < rules.size(); ++k) help += (k == 0 ? "" : k + 1 == rules.size() ? " or " : ", ") + rules[k];
    return help;
}

// The options that shape the memory and its dynamics, shared by the subcommands.
void AddMemoryOptions(CLI::App& app, Typed& typed, bool with_dynamics, Memories memories = Memories::all)
{
    // CLI11 keeps a reference to each variable bound here and writes to it while parsing, so typed
    // must outlive the parse.
    app.add_option("--rule", typed.rule, RuleHelp(memories))->type_name("RULE")->default_str("hebb");
    app.add_option("--degree", typed.degree, "n of F(x) = x^n for the dense rule, 2 or more")
        ->type_name("N")->default_str("3");
    app.add_option("--states", typed.states, "bipolar (-1/+1) or binary (0/1) states")
        ->type_name("KIND")->default_str("bipolar");
    app.add_option("--margin", typed.margin, "the perceptron rule's kappa: learning goes on until every pattern's stability xi_i h_i / |w_i| is above it")
        ->type_name("K")->default_str("0");
    app.add_option("--max-epochs", typed.max_epochs, "the perceptron rule's most epochs; rows still short of the margin are reported")
        ->type_name("E")->default_str("1000");
    app.add_flag("--clip", typed.clip, "replace each learned weight by its sign, times the weights' mean size: synapses of two values");
    app.add_option("--connections", typed.connections, "keep each connection with probability C, drawn from --seed, the same draw for every rule")
        ->type_name("C")->default_str("1");
    app.add_option("--dilution", typed.dilution, "symmetric (w_ij and w_ji kept together) or asymmetric (each on its own)")
        ->type_name("HOW")->default_str("symmetric");
    // weights stops here, as it runs nothing. It adds a --seed of its own, which the connections
    // are still drawn from.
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

// The file names are bound straight to command, with no text in Typed, so Convert does not see
// them.
void AddPatterns(CLI::App& app, Command& command)
{
    // Each --patterns takes exactly one word, and repeats are gathered in order: "--patterns a
    // --patterns b" gives both files, while in "--patterns a b" the b is not taken as a second
    // file.
    app.add_option("--patterns", command.patterns,
                   "a pattern file (.cells) or Netpbm images (PBM, PGM) to learn, - for standard input; may be given more than once")
        ->type_name("FILE")->required()->expected(1)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// The covariance rule's activity and threshold, for the subcommands that learn a pattern file.
void AddCovariance(CLI::App& app, Typed& typed, bool with_dynamics)
{
    app.add_option("--activity", typed.activity, "the covariance rule's a, the fraction of the cells on (default: the patterns' own)")
        ->type_name("A");
    // The threshold acts only when neurons are updated, so weights, which passes false, does not
    // offer it.
    if (with_dynamics)
        app.add_option("--threshold", typed.threshold, "the covariance rule's theta: a neuron is on where its net input is above it (default 1/2 - a)")
            ->type_name("THETA");
}

// The order in which a sequence memory learns the patterns, where the files' is not the one wanted.
void AddOrder(CLI::App& app, Typed& typed)
{
    app.add_option("--order", typed.order,
                   "the sequence's cycle (--rule sequence, --sequence): the patterns' names in the order it plays them, such as A,C,B; those left out are not learned")
        ->type_name("NAMES");
}

// Shared by recall and beta. The start goes straight into command, while flip, hide and redraw are
// kept as text for Convert.
void AddStart(CLI::App& app, Command& command, Typed& typed)
{
    app.add_option("--start", command.start, "the start: a file, - for standard input, a stored pattern's name, or a mixture of them such as A+B+C")
        ->type_name("FILE|NAME")->default_str("-");
    app.add_option("--flip", typed.flip, "flip the sign of this many distinct cells of the start, chosen by --seed")
        ->type_name("K")->default_str("0");
    app.add_option("--hide", typed.hide, "hide the start's cells on one side: top, bottom, left or right, that fraction of its rows or columns")
        ->type_name("SIDE:FRACTION");
    app.add_option("--redraw", typed.redraw, "draw each cell of the start afresh, on or off at even odds, with probability F (after --flip)")
        ->type_name("F")->default_str("0");
}

// Tells a typed option from one left at its default. The lookup that does not throw is needed
// because the name may belong to another subcommand; an option this one lacks counts as not given.
bool Given(const CLI::App& app, const std::string& name)
{
    const CLI::Option* option = app.get_option_no_throw(name);
    return option != nullptr && option->count() > 0;
}

// "a, b or c".
std::string Listed(const std::vector<std::string>& words, const char* last)
{
    // With "and", the words a, b, c give "a, b and c", two words give "a and b", one stands alone
    // and none gives empty text.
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
        // An option in the empty group is one CLI11 parses but leaves out of the help.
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
    // With no words at all there is nothing to name; the parse itself then reports the missing
    // subcommand.
    if (words.empty()) return {};
    std::vector<std::string> subcommands;
    // The filter that accepts everything is needed: without one, get_subcommands gives only those
    // already parsed, and nothing has been parsed yet.
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) subcommands.push_back(sub->get_name());
    // A dash and a letter, or two dashes and something more: "-x" and "--rule" count, while "-1",
    // "-" and a bare "--" do not.
    const auto looks_like_option = [](const std::string& word) {
        return word.size() >= 2 && word[0] == '-' && (std::isalpha(static_cast<unsigned char>(word[1])) || (word[1] == '-' && word.size() > 2));
    };
    CLI::App* sub = nullptr;
    // Only the first word can name the subcommand, and it has to match in full.
    for (CLI::App* candidate : app.get_subcommands([](const CLI::App*) { return true; }))
        if (candidate->get_name() == words.front()) sub = candidate;
    // A first word that looks like an option, such as --version, is not a wrong subcommand; it is
    // checked below against the program's own options.
    if (sub == nullptr && !looks_like_option(words.front())) {
        const std::string meant = Nearest(words.front(), subcommands);
        return "'" + words.front() + "' is not a subcommand" +
               (meant.empty() ? " (the subcommands: " + Listed(subcommands, "and") + ")" : "; did you mean " + meant + "?");
    }
    const CLI::App& owner = sub != nullptr ? *sub : app;
    // Hidden options count as known here, so map --beta passes this check and can be answered in
    // words by a later one.
    const std::vector<std::string> known = OptionNames(owner, false);
    for (std::size_t k = sub != nullptr ? 1 : 0; k < words.size(); ++k) {
        if (!looks_like_option(words[k])) continue;
        // Cuts off "=value" before the lookup. ParseCommandLine has already split words that begin
        // with two dashes, so this matters for those with a single dash.
        const std::string name = words[k].substr(0, words[k].find('='));
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        const std::string of = sub != nullptr ? sub->get_name() : "hopfield";
        std::vector<std::string> others;  // the subcommands that do take it, where some do
        for (const CLI::App* other : app.get_subcommands([](const CLI::App*) { return true; })) {
            // Only options shown in the help are looked at, so the hint does not send the user to
            // a subcommand that merely hides the option.
            const std::vector<std::string> theirs = OptionNames(*other, true);
            if (other != sub && std::find(theirs.begin(), theirs.end(), name) != theirs.end()) others.push_back(other->get_name());
        }
        // For example, recall --csv gives "--csv is not an option of recall; capacity, beta, phase
        // and boltzmann take it". This comes before any guess at a misspelling, since the word
        // itself is right.
        if (!others.empty())
            return name + " is not an option of " + of + "; " + Listed(others, "and") + (others.size() == 1 ? " takes it" : " take it");
        // Suggestions too come only from the listed options; with nothing near enough, the message
        // points to the help.
        const std::string meant = Nearest(name, OptionNames(owner, true));
        return name + " is not an option of " + of +
               (meant.empty() ? " (see hopfield " + (sub != nullptr ? of + " " : "") + "--help)" : "; did you mean " + meant + "?");
    }
    return {};
}

// Trailing blanks and newlines are dropped first, so that they do not turn into spaces at the end;
// inner newlines then become spaces, which keeps a fault to one line.
std::string OneLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

}  // namespace

// Leaves status as Parsed sets it when there is a command to run; main takes a status of 0 or more
// as the end of the program. Help and version come back in output, faults in error with
// kStatusUsage.
Parsed ParseCommandLine(int argc, const char* const* argv)
{
    Parsed parsed;
    Command& command = parsed.command;
    // typed, json, csv and command are all bound to CLI11 options below, so they are declared
    // before the app and live until the parse is over.
    Typed typed;
    // Every subcommand binds the same two flags; that works because exactly one subcommand can be
    // given.
    bool json = false, csv = false;

    CLI::App app("Learn patterns into a Hopfield memory and watch it recall them.", "hopfield");
    app.set_version_flag("--version", "hopfield " HOPFIELD_VERSION);
    // At least one and at most one subcommand: the code after the parse relies on there being
    // exactly one.
    app.require_subcommand(1, 1);
    const std::string pattern_files =
        "Patterns are text grids ('.' off, 'O' on), blocks separated by blank lines, '!Name: X' names the next;\n"
        "or Netpbm images (PBM, PGM; dark is on), several to a file, '# Name: X' names the next.\n";
    // This footer serves the program's own help; the subcommands get theirs further down.
    app.footer(pattern_files + "See hopfield help SUBCOMMAND (or hopfield SUBCOMMAND --help), and man hopfield.");

    CLI::App* recall = app.add_subcommand("recall", "run the dynamics from a start state to their end");
    AddPatterns(*recall, command);
    AddStart(*recall, command, typed);
    AddMemoryOptions(*recall, typed, true);
    AddOrder(*recall, typed);
    AddCovariance(*recall, typed, true);
    recall->add_option("--sequence", typed.sequence,
                       "held notes (hebb): lambda, the weight of the sequence rule's net input from the state --delay steps back; "
                       "above 1 each pattern gives way to the next")
        ->type_name("LAMBDA");
    recall->add_option("--delay", typed.delay, "held notes: how far back the sequence rule's input looks, in steps (sync) or sweeps (async, random)")
        ->type_name("TAU")->default_str("4");
    recall->add_option("--temperature", typed.temperature,
                       "noise, 0 or more: at T > 0 a neuron turns on with probability 1/(1 + e^(-2h/T)) (hebb, storkey, pinv, sequence)")
        ->type_name("T")->default_str("0");
    recall->add_option("--clamp", typed.clamp,
                       "hold neurons at their start values for the whole run: a side as --hide takes it, or a pattern file whose on cells are held")
        ->type_name("SIDE:FRACTION|FILE");
    recall->add_flag("--json", json, "print the run as JSON");

    CLI::App* map = app.add_subcommand("map", "run from every state (24 neurons at most) and report every end");
    AddPatterns(*map, command);
    AddMemoryOptions(*map, typed, true, Memories::discrete);
    AddOrder(*map, typed);
    AddCovariance(*map, typed, true);
    // The option is hidden, not removed: it is still parsed, so giving it does not fail as an
    // unknown word.
    map->get_option("--seed")->group("");  // its updates choose nothing at random
    map->add_flag("--json", json, "print the map as JSON");

    CLI::App* capacity = app.add_subcommand("capacity", "how many random patterns a memory recalls");
    capacity->add_option("--neurons", typed.neurons, "neurons of each memory")->type_name("N")->required();
    capacity->add_option("--count", typed.count, "the pattern counts to try")->type_name("FROM:TO[:STEP]")->required();
    capacity->add_option("--trials", typed.trials, "memories drawn for each count")->type_name("T")->default_str("20");
    capacity->add_option("--noise", typed.noise, "fraction of cells flipped in each start (sparse patterns: of the on cells moved)")->type_name("F")->default_str("0.1");
    capacity->add_option("--activity", typed.activity, "sparse patterns: each cell on with probability A, in 0/1 states")->type_name("A");
    capacity->add_option("--threshold", typed.threshold, "the covariance rule's theta, or best: each row at the theta that recalls most")
        ->type_name("THETA|best");
    AddMemoryOptions(*capacity, typed, true);
    capacity->add_flag("--json", json, "print the rows and the reference loads as JSON");
    capacity->add_flag("--csv", csv, "print the rows as CSV");

    CLI::App* weights = app.add_subcommand("weights", "print the learned weight matrix");
    AddPatterns(*weights, command);
    AddMemoryOptions(*weights, typed, false, Memories::discrete);
    // AddMemoryOptions leaves out --seed when it is told there are no dynamics, so adding it here
    // does not clash with another of the same name.
    weights->add_option("--seed", typed.seed, "seed of the connections kept (--connections)")->type_name("S")->default_str("1");
    AddOrder(*weights, typed);
    AddCovariance(*weights, typed, false);
    weights->add_flag("--overlaps", command.pattern_overlaps,
                      "print the stored patterns' overlaps with one another, P x P, in place of the weights (every discrete rule)");
    weights->add_flag("--json", json, "print the matrix as JSON");

    // Does not call AddMemoryOptions, which would add a second --beta: here the option is required
    // and names a range, though its text lands in the same field. The step limit and the seed are
    // therefore declared by hand.
    CLI::App* beta = app.add_subcommand("beta", "sweep the modern memory's beta: what one start ends in at each");
    AddPatterns(*beta, command);
    AddStart(*beta, command, typed);
    beta->add_option("--beta", typed.beta, "the values of beta, log-spaced: from FROM, times FACTOR (2 unless given) up to TO")
        ->type_name("FROM:TO[:FACTOR]")->required();
    beta->add_option("--max-steps", typed.max_steps, "the most steps a run takes")->type_name("N")->default_str("100");
    beta->add_option("--seed", typed.seed, "seed of the flipped cells")->type_name("S")->default_str("1");
    beta->add_flag("--json", json, "print the sweep as JSON");
    beta->add_flag("--csv", csv, "print the sweep as CSV");

    // Declares its options one by one because --temperature is a required range here, and --rule
    // offers fewer rules.
    CLI::App* phase = app.add_subcommand("phase", "the overlap noisy runs keep, over load and temperature, beside the theory");
    phase->add_option("--neurons", typed.neurons, "neurons of each memory")->type_name("N")->required();
    phase->add_option("--load", typed.load, "the loads P/N: one, or from FROM to TO by STEP (one unit of the finest decimal unless given)")
        ->type_name("FROM:TO[:STEP]")->required();
    phase->add_option("--temperature", typed.temperature, "the temperatures, as --load")->type_name("FROM:TO[:STEP]")->required();
    phase->add_option("--trials", typed.phase_trials, "memories drawn for each load, each run at every temperature")
        ->type_name("K")->default_str("5");
    phase->add_option("--sweeps", typed.sweeps, "random-order sweeps a run; its overlap is averaged over the second half")
        ->type_name("S")->default_str("40");
    // The help lists the rules of the table that the phase member selects.
    phase->add_option("--rule", typed.rule, "learning rule: " + hopfield::RuleList(&hopfield::RuleEntry::phase, "or"))
        ->type_name("RULE")->default_str("hebb");
    phase->add_option("--seed", typed.seed, "seed of the patterns and the noise")->type_name("S")->default_str("1");
    phase->add_flag("--json", json, "print the points as JSON");
    phase->add_flag("--csv", csv, "print the points as CSV");

    // Its own options stay optional in Typed, --hidden included; Convert passes on those that were
    // typed. The defaults in the help are shown only and are not set here.
    CLI::App* boltzmann = app.add_subcommand("boltzmann", "a Boltzmann machine with hidden units, learned from the patterns' statistics");
    AddPatterns(*boltzmann, command);
    boltzmann->add_option("--hidden", typed.hidden, "hidden units, 1 or more")->type_name("H")->required();
    boltzmann->add_option("--connect", typed.connect,
                          "which units are joined: all, restricted (visible with hidden only), or sets joined by ':' such as v0-3:h,v4-7:h,h:h")
        ->type_name("PLAN")->default_str("all");
    boltzmann->add_option("--method", typed.method, "the statistics: exact (every state summed), sample (annealed Gibbs sweeps, noisy clamping) or cd (restricted)")
        ->type_name("HOW")->default_str("exact");
    boltzmann->add_option("--cd", typed.cd, "k of CD-k, the Gibbs steps from each pattern (--method cd)")->type_name("K")->default_str("1");
    boltzmann->add_option("--epochs", typed.epochs, "learning steps, each from the statistics of all the patterns")->type_name("E")->default_str("100");
    boltzmann->add_option("--rate", typed.rate, "the learning rate eta, above 0")->type_name("ETA")->default_str("0.1");
    boltzmann->add_option("--seed", typed.seed, "seed of the first weights and of every sample")->type_name("S")->default_str("1");
    boltzmann->add_option("--samples", typed.samples, "give this many states of the learned machine, a Gibbs chain's one sweep apart")
        ->type_name("K")
        ->default_str("0");
    boltzmann->add_flag("--json", json, "print the machine and its learning curve as JSON");
    boltzmann->add_flag("--csv", csv, "print the learning curve as CSV");
    // Set apart from the loop below because its footer also says what the patterns' cells stand
    // for.
    boltzmann->footer(pattern_files + "The patterns' on cells are the visible units' 1s. See man hopfield.");

    // Each subcommand's help ends in what it reads: pattern files, or (capacity) nothing but options.
    for (CLI::App* sub : {recall, map, weights, beta}) sub->footer(pattern_files + "See man hopfield.");
    capacity->footer("Each memory is of random patterns; no file is read. See man hopfield.");
    phase->footer("Each memory is of random patterns; no file is read. See man hopfield.");

    // The words after the program's name; "help [SUBCOMMAND]" is --help of the program or of that.
    std::vector<std::string> words(argv + 1, argv + argc);
    // "help recall" becomes "recall --help" and "help" alone becomes "--help"; words after the
    // first subcommand name are dropped.
    if (!words.empty() && words.front() == "help") {
        words.erase(words.begin());
        words.resize(std::min<std::size_t>(words.size(), 1));
        words.push_back("--help");
    }
    // --name=value is --name and value, as CLI11 reads it, but said here so that an empty value
    // (--temperature=) is that option's empty value, not a call for the next word.
    for (std::size_t k = 0; k < words.size(); ++k)
        if (const std::size_t equals = words[k].find('='); words[k].starts_with("--") && equals != std::string::npos) {
            // "--flip=3" becomes the two words "--flip" and "3". The value is copied out before
            // the word is cut at the first '=', so later equals signs stay in the value.
            std::string value = words[k].substr(equals + 1);
            words[k].resize(equals);
            words.insert(words.begin() + static_cast<std::ptrdiff_t>(k + 1), std::move(value));
            // Steps over the value just inserted, which would otherwise be split again if it began
            // with "--" and held an '='.
            ++k;
        }
    // Runs before CLI11 sees the words, so a misspelling is answered with a suggestion and not
    // with the library's own message.
    parsed.error = UnknownWord(app, words);
    if (!parsed.error.empty()) {
        parsed.status = kStatusUsage;
        return parsed;
    }

    try {
        // CLI11 takes this vector from the back, so the first word has to be last.
        std::vector<std::string> reversed(words.rbegin(), words.rend());  // as CLI11 takes them
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        std::ostringstream out, err;
        // Help and version arrive here as exceptions too: exit writes their text to out and
        // returns 0. For a real fault it writes to err, which is not used, as the message is taken
        // from the exception.
        parsed.status = app.exit(e, out, err);
        parsed.output = out.str();
        // CLI11 leaves a second blank line where a subcommand has options its help does not list.
        for (std::size_t at; (at = parsed.output.find("\n\n\n")) != std::string::npos;) parsed.output.erase(at, 1);
        if (parsed.status != 0) {
            // CLI11 has a code of its own for each kind of fault; they are all replaced by the
            // program's single usage status.
            parsed.status = kStatusUsage;
            parsed.error = OneLine(e.what());
            // A missing required option raises the same RequiredError, but then a subcommand has
            // been parsed; only an empty list means that the subcommand itself is missing.
            if (app.get_subcommands().empty() && e.get_name() == "RequiredError")
                parsed.error = "a subcommand is needed: recall, map, capacity, weights, beta, phase or boltzmann (see hopfield --help)";
        }
        return parsed;
    }

    // Exactly one of these holds after a successful parse. Convert needs the task, so this has to
    // come first.
    if (recall->parsed()) command.task = Task::recall;
    if (map->parsed()) command.task = Task::map;
    if (capacity->parsed()) command.task = Task::capacity;
    if (weights->parsed()) command.task = Task::weights;
    if (beta->parsed()) command.task = Task::beta;
    if (phase->parsed()) command.task = Task::phase;
    if (boltzmann->parsed()) command.task = Task::boltzmann;
    // recall, map and weights have no --csv, so this can only arise in the other subcommands.
    if (json && csv) {
        parsed.status = kStatusUsage;
        parsed.error = "--json and --csv cannot both be given";
        return parsed;
    }
    command.format = json ? Format::json : csv ? Format::csv : Format::text;
    parsed.error = Convert(typed, command);
    // front() is valid because the parse succeeded with exactly one subcommand.
    const CLI::App& given = *app.get_subcommands().front();
    // Runs only on a command that converted without a fault. The callback lets CheckOptions ask by
    // bare name, such as "beta", whether an option was typed, which command alone cannot tell for
    // one that has a default.
    if (parsed.error.empty())
        parsed.error = CheckOptions(command, [&](const std::string& option) { return Given(given, "--" + option); });
    if (!parsed.error.empty()) parsed.status = kStatusUsage;
    return parsed;
}
