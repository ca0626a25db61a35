// What the options given say against each other: the refusals of options that do not go together,
// and the defaults that one option sets for another, whatever face (the command, the module) set them.
#include <string>

#include "command.h"

namespace {

using hopfield::Rule;
using hopfield::Update;
using hopfield::Values;

}  // namespace

std::string CheckOptions(Command& command, const std::function<bool(const std::string& option)>& given)
{
    // The covariance rule's states are 0/1: its default, and a fault where -1/+1 are asked for.
    if (!command.modern && command.settings.rule == Rule::covariance) {
        if (given("states") && command.settings.values == Values::bipolar)
            return "the covariance rule runs 0/1 states, a neuron on above its threshold: --states bipolar does not go with it";
        command.settings.values = Values::binary;
    }
    // The sequence rule plays its cycle with sync updates, all neurons stepping to the next pattern
    // at once; async updates, on request, let the first neurons to move pull the rest along and
    // skip patterns (A B D B D for A B C D E).
    if (!command.modern && command.settings.rule == Rule::sequence && !given("update")) command.settings.update = Update::sync;
    // A degree given to another rule would be taken and do nothing: said, as the other rules' own options are.
    if (given("degree") && !command.modern && command.settings.rule != Rule::dense)
        return std::string("--degree is the dense rule's n, F(x) = x^n; it does not go with --rule ") + hopfield::Name(command.settings.rule);
    // Clipped or diluted weights are a matrix's: for the rules that learn one and run it as it is.
    for (const char* option : {"clip", "connections", "dilution"}) {
        if (!given(option)) continue;
        const Rule rule = command.settings.rule;
        const char* name = command.modern ? "modern" : hopfield::Name(rule);
        if (command.modern || !hopfield::EntryOf(rule).weights || rule == Rule::sequence)
            return std::string("--") + option + " changes a learned weight matrix; the " + name + " rule " +
                   (command.modern || !hopfield::EntryOf(rule).weights ? "has none" : "carries each pattern into the next, which thinned or clipped weights break") +
                   ": give hebb, storkey, pinv, covariance or perceptron";
        if (given("sequence")) return std::string("--") + option + " does not go with held notes (--sequence): they are hebb's overlaps, not a matrix";
        if (std::string(option) == "dilution" && !given("connections"))
            return "--dilution says how the connections that --connections thins are kept; give --connections C with it";
    }
    if ((given("margin") || given("max-epochs")) && (command.modern || command.settings.rule != Rule::perceptron))
        return std::string("--") + (given("margin") ? "margin" : "max-epochs") +
               " is the perceptron rule's: the stability every pattern must pass, and the most epochs to reach it; give --rule perceptron with it";
    if (given("threshold") && (command.modern || command.settings.rule != Rule::covariance))
        return "--threshold is the covariance rule's: a neuron of its 0/1 states is on where its net input is above it";
    if (given("activity") && command.task == Task::capacity) {
        // Sparse patterns are drawn for the rules whose 0/1 states a threshold can set apart.
        const Rule rule = command.settings.rule;
        if (command.modern || !hopfield::EntryOf(rule).sparse)
            return std::string("capacity --activity draws sparse patterns in 0/1 states; the ") +
                   (command.modern ? "modern" : hopfield::Name(rule)) + " rule's capacity does not take it";
        if (given("states") && command.settings.values == Values::bipolar)
            return "capacity --activity runs 0/1 states: --states bipolar does not go with it";
        command.settings.values = Values::binary;
    } else if (given("activity") && (command.modern || command.settings.rule != Rule::covariance)) {
        return "--activity is the covariance rule's a, the fraction of the patterns' cells on; give --rule covariance with it";
    }
    if (command.task == Task::phase) {
        const Rule rule = command.settings.rule;
        if (command.modern)
            return "--rule modern has no phase diagram: its states are continuous; the beta subcommand sweeps its beta";
        if (rule == Rule::sequence)
            return "--rule sequence has no phase diagram: its patterns move on, where the diagram measures the overlap "
                   "with one held; see a noisy sequence play with recall --temperature T";
        if (!hopfield::EntryOf(rule).phase)
            return std::string("--rule ") + hopfield::Name(rule) + " has no phase diagram: noisy neurons are the " +
                   hopfield::RuleList(&hopfield::RuleEntry::phase, "and") + " rules', whose net input sets the odds";
        return {};
    }
    if (command.task == Task::capacity && !command.modern && command.settings.rule == Rule::sequence && given("update") &&
        command.settings.update != Update::sync)
        return std::string("--update ") + hopfield::Name(command.settings.update) +
               " does not go with the sequence rule's capacity: it plays each cycle with sync updates";
    if (given("delay") && !given("sequence"))
        return "--delay is how many steps back held notes look; give --sequence LAMBDA with it";
    if (given("sequence") && (command.modern || command.settings.rule != Rule::hebb))
        return std::string("--sequence holds notes with hebb's weights beside the sequence rule's; it does not go with --rule ") +
               (command.modern ? "modern" : hopfield::Name(command.settings.rule));
    if (given("order") && (command.modern || (command.settings.rule != Rule::sequence && !given("sequence"))))
        return "--order sets the sequence's cycle; give --rule sequence or --sequence LAMBDA with it";
    if (command.task == Task::boltzmann) {
        if (given("cd") && command.boltzmann.method != hopfield::Method::cd)
            return "--cd is CD-k's k, the Gibbs steps from each pattern; give --method cd with it";
        return {};
    }
    if (command.modern && (given("clamp") || !command.clamp_cells.empty()))
        return "--clamp holds neurons of the discrete rules at their start values; the modern rule's step moves the whole state at once";
    if (command.task == Task::map && command.modern)
        return "map runs from every on/off state; the modern rule's states are continuous, so it has no such map";
    if (command.task == Task::map && given("beta"))
        return "map has no beta: beta is the modern rule's, and map runs the discrete rules only";
    if (!command.modern) {
        if (given("beta")) return "--beta is the modern rule's; give --rule modern with it";
        return {};
    }
    if (command.task == Task::weights)
        return "the modern rule has no weight matrix: every step weighs the stored patterns themselves";
    if (command.settings.update != Update::sync && given("update"))
        return std::string("--update ") + hopfield::Name(command.settings.update) +
               " does not go with the modern rule: its step updates the whole state at once";
    if (given("tie")) return "--tie does not apply to the modern rule: no neuron is ever at a tie to break";
    if (given("states")) return "--states does not apply to the modern rule: its states are continuous values from -1 to 1";
    if (given("degree")) return "--degree is the dense rule's; the modern rule has beta (--beta) instead";
    if (given("temperature"))
        return "--temperature does not go with the modern rule: its states are continuous, and beta (--beta) sets how sharp its step is";
    return {};
}
