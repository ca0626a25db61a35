# Every end-to-end case of hopfield that prints JSON, run through the module too: the same dict,
# key for key and number for number.
import json
import re
import shlex

import pytest

import hopfield
from conftest import CASES, EXAMPLES, plain


def json_cases():
    for args in sorted(CASES.glob("*.args")):
        words = shlex.split(args.read_text().replace("@EXAMPLES@", str(EXAMPLES)))
        if "--json" in words and not args.with_suffix(".err").exists():
            yield pytest.param(words, args.with_suffix(".in"), args.with_suffix(".out"), id=args.stem)


def typed(text):
    """An option's value as a Python user writes it: numbers as numbers."""
    if re.fullmatch(r"\d+", text):
        return int(text)
    if re.fullmatch(r"\d*\.\d+", text):
        return float(text)
    return text


def through_module(words, standard_input):
    task, options, patterns = words[0], {}, []
    pairs = iter(words[1:])
    for word in pairs:
        if word == "--json":
            continue
        if word in ("--clip", "--overlaps"):  # the flags: True in the module
            options[word[2:]] = True
            continue
        value = next(pairs)
        value = str(standard_input) if value == "-" else value
        if word == "--patterns":
            patterns.append(value)
        else:  # a start is a name, even one that reads as a number
            options[word[2:].replace("-", "_")] = value if word == "--start" else typed(value)
    if task == "capacity":
        return hopfield.capacity(options.pop("neurons"), options.pop("count"), **options)
    if task == "phase":
        return hopfield.phase(options.pop("neurons"), options.pop("load"), options.pop("temperature"), **options)
    if task == "boltzmann":
        return hopfield.boltzmann(hopfield.load(*patterns), options.pop("hidden"), **options)
    memory = hopfield.Memory(hopfield.load(*patterns), options.pop("rule", "hebb"), degree=options.pop("degree", None),
                             beta=options.pop("beta") if task == "recall" and "beta" in options else None,
                             sequence=options.pop("sequence", None), delay=options.pop("delay", None),
                             activity=options.pop("activity", None), threshold=options.pop("threshold", None),
                                 margin=options.pop("margin", None), max_epochs=options.pop("max_epochs", None),
                                 clip=options.pop("clip", None), connections=options.get("connections"),
                                 dilution=options.pop("dilution", None),
                                 # thinned connections are drawn from the seed, which the runs take too
                                 seed=options.get("seed") if options.pop("connections", None) else None)
    if task == "recall":
        return memory.recall(options.pop("start", str(standard_input)), **options)
    if task == "beta":
        return memory.beta_sweep(options.pop("start"), beta=options.pop("beta"), **options)
    if task == "map":
        return memory.map(**options)
    assert task == "weights"
    if options.pop("overlaps", False):  # the stored patterns' overlaps, in place of the weights
        rows, columns = memory.shape
        return {"neurons": rows * columns, "rule": memory.rule, "names": memory.names, "overlaps": memory.pattern_overlaps}
    weights = {"neurons": len(memory.weights), "rule": memory.rule}
    if memory.rule == "covariance":
        weights.update(activities=memory.activities, mean_activity=memory.mean_activity)
    if memory.learning is not None:  # the perceptron's: how far learning got
        weights.update(memory.learning)
    if memory.clip:
        weights["clip"] = True
    if memory.connections is not None:
        weights.update(connections=memory.connections, dilution=memory.dilution)
    return {**weights, "weights": memory.weights}


@pytest.mark.parametrize("words, standard_input, output", json_cases())
def test_the_module_gives_the_commands_json(examples, words, standard_input, output):
    expected = json.loads(output.read_text())
    got = plain(through_module(words, standard_input))
    # A discrete recall's dict has every key that only some runs' JSON has, whatever the run: a
    # cycle's patterns (empty unless it ends in one), the temperature and the mean overlaps.
    if words[0] == "recall" and "attention" not in expected:
        for key, empty in (("cycle_patterns", []), ("temperature", 0.0)):
            if key not in expected:
                assert got.pop(key) == empty, key
        if "mean_overlaps" not in expected:
            assert len(got.pop("mean_overlaps")) == len(expected["names"])
    assert list(got) == list(expected)
    assert got == expected


def test_every_kind_of_task_has_a_case():
    tasks = {param.values[0][0] for param in json_cases()}
    assert tasks == {"recall", "map", "capacity", "weights", "beta", "phase", "boltzmann"}
