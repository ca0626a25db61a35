// What help() says of each part of the Python module: the manual page's words, in Python's terms.
#pragma once

namespace docs {

inline constexpr const char* kModule = R"(The Hopfield memory of the hopfield command, for Python.

The same C++ engine as `hopfield`, with numpy arrays in and out:

    import hopfield
    letters = hopfield.load("examples/letters.cells")
    memory = hopfield.Memory(letters, rule="hebb")
    run = memory.recall("B", flip=14, seed=2)
    print(run["end"], run["steps"], run["energy"][-1])

Every option of the command is a keyword argument of the same name ('-' as '_': max_steps), with
the same default; None leaves an option at its default. Every result is the dict that the
command's --json prints, with the same keys and numbers, lists of numbers as numpy arrays
(int64 where every number is whole, else float64). Bad input raises ValueError with the command's
own message; a memory too large for this machine raises MemoryError. Long calls release the GIL
and stop at Ctrl-C (KeyboardInterrupt).

load(path, ...)          patterns from .cells files or Netpbm images
Memory(patterns, rule)   a memory: recall, map, beta_sweep, weights
capacity(neurons, count) the capacity experiment on random patterns
phase(neurons, load, temperature)  the phase diagram beside the theory
)";

inline constexpr const char* kPatterns = R"(Patterns as read from files: names, an array, the grid's shape.

names  the patterns' names, in file order (unnamed blocks are numbered, unnamed images take the
       file's name)
array  P x N float64, one pattern a row: -1/+1 for cells, for images 1 - 2 g / maxval (dark is on)
shape  (rows, columns): each pattern is a grid of rows x columns = N cells, in row order
)";

inline constexpr const char* kLoad = R"(load(path, *more) -> Patterns

Reads a pattern file (.cells: rows of '.' off and 'O' on, blocks separated by blank lines,
'!Name: X' names the next block) or Netpbm images (PBM, PGM; several to a file, '# Name: X' names
the next), with the command's own readers. Several paths are read in the order given, as several
--patterns options are; all their patterns must be of one size. "-" reads standard input.
A fault raises ValueError with the command's message, which says where: FILE:LINE:COLUMN.
)";

inline constexpr const char* kMemory = R"(Memory(patterns, rule="hebb", *, names=None, shape=None, degree=3, beta=None)

A Hopfield memory learned from patterns, as `hopfield` learns the patterns of its files.

patterns  a Patterns from hopfield.load, or any P x N array-like of values in [-1, 1], one
          pattern a row. The discrete rules learn each value's sign (0 counts as off), as the
          command does with an image's grays; the modern rule keeps the values.
rule      hebb (w_ij = sum of xi_i xi_j, diagonal 0, unscaled), storkey (learned one pattern at a
          time with its local fields, on the scale of 1/N), pinv (the projection rule, the
          pseudo-inverse), dense (F(x) = x^degree on each overlap, no weights), exp (exp of each
          overlap, no weights) or modern (the continuous memory, whose step is one head of
          attention).
names     the patterns' names; p0, p1, ... for an array, the file's names for Patterns
shape     (rows, columns) of each pattern's grid; (1, N) for an array
degree    n of F(x) = x^n, for the dense rule (2 to 64)
beta      the modern rule's inverse temperature, any float above 0; None for 1/sqrt(N)

Each call learns the patterns again with that call's settings, as each run of the command does.
)";

inline constexpr const char* kRecall = R"(recall(start, **options) -> dict

Runs the dynamics from one start state until they end: a step that changes nothing (a fixed
point), a state seen before (a cycle), or max_steps steps. The dict of `hopfield recall --json`.

start      a stored pattern's name or index, a file's path (its first pattern), or an array of
           N values (the signs are taken for the discrete rules)
flip=K     flip the sign of K distinct cells of the start, chosen by seed
hide="SIDE:FRACTION"  hide the start's cells on one side (top, bottom, left, right), that fraction
           of its rows or columns: off for the discrete rules, 0 for the modern rule
update     "sync" (all at once), "async" (in index order, the default) or "random" (a fresh order
           each step)
tie        what a neuron does at net input 0: "keep" (default) its state, turn "on", or "off"
temperature  noise, 0 (the default) or more (hebb, storkey, pinv): at T > 0 an update turns a
           neuron on with probability 1 / (1 + e^(-2 h / T)), h its net input on the scale of 1/N;
           the run goes to max_steps, and the dict adds temperature and mean_overlaps (each
           pattern's overlap averaged over the second half of the steps)
states     "bipolar" (-1/+1, the default) or "binary" (0/1)
max_steps  the most steps a run takes (100)
seed       seed of the random choices (1)
beta       the modern rule's beta for this run, any float above 0

The dict: neurons, rows, columns, names, patterns, states (the start, then the state after each
step, one row each), energy and overlaps (one per state), end ("fixed point", "cycle" or "step
limit"), cycle (its length), steps, match (the stored pattern the end is, and whether reversed),
mixture and signs (the three patterns whose signed sum the end is); for the modern rule also
rule, beta, attention (the weights at each state), holds and blend.
)";

inline constexpr const char* kMap = R"(map(**options) -> dict

Runs from every one of the 2^N states of a memory of at most 24 neurons, with sync or async
updates, and reports each distinct end: how it ends, how many start states reach it (its basin),
what it is, and the first start state that reaches it (start number k has neuron i on where bit i
of k is 1). The dict of `hopfield map --json`. Options: update, tie, states, max_steps.
)";

inline constexpr const char* kBetaSweep = R"(beta_sweep(start, beta="0.01:100:1.6", **options) -> dict

Runs the modern (continuous) memory of these patterns from one start at each beta and reports
what each end holds: one pattern, a metastable blend of some, or the average of all, with the
largest weight and, when the start is a stored pattern's name or index, the distance
|end - x| / sqrt(N) to it. The dict of `hopfield beta --json`.

start  as for recall
beta   "FROM:TO[:FACTOR]": from FROM, times FACTOR (2 unless given) while at most TO; or a
       sequence of values, any floats above 0
flip, hide, max_steps, seed  as for recall
)";

inline constexpr const char* kWeights = R"(The learned weight matrix, N x N float64 (hebb, storkey, pinv):
row i holds the weights into neuron i. Raises ValueError for the rules without weights.
)";

inline constexpr const char* kCapacity = R"(capacity(neurons, count="10:200:10", *, progress=False, **options) -> dict

The classic experiment: for each pattern count P, `trials` memories of P random patterns (each
cell -1 or +1 with probability one half), each learned and started from every stored pattern with
round(noise N) distinct cells flipped. The dict of `hopfield capacity --json`: its rows hold the
load P/N, the fraction of runs that end exactly at their pattern (recalled), the mean final
overlap with it, and the fraction of stored patterns that are fixed points (stable); reference
holds the loads 0.138, 1/(2 ln N) and 1/(4 ln N).

neurons   neurons of each memory
count     "FROM:TO[:STEP]", or a range or sequence of pattern counts
trials    memories drawn for each count (20)
noise     fraction of cells flipped in each start (0.1)
rule, degree, beta, update, tie, states, max_steps, seed  as for Memory and recall
progress  show a progress bar (tqdm, when it is installed)

The trials of a count run on every processor core; the numbers do not depend on how many.
)";

inline constexpr const char* kPhase = R"(phase(neurons, load, temperature, *, progress=False, **options) -> dict

The phase diagram in the plane of load alpha = P/N and temperature T. For each load, `trials`
memories of P = round(alpha N) random patterns (at least 1); each is run from its first pattern at
every temperature with `sweeps` random-order sweeps of noisy updates, and its overlap with that
pattern is averaged over the second half of the sweeps. The dict of `hopfield phase --json`: its
rows hold load, patterns, temperature, the runs' mean overlap and their spread (standard
deviation), and theory, the replica-symmetric overlap m(alpha, T) of Amit, Gutfreund and
Sompolinsky (1987), 0 where the theory retrieves nothing.

neurons      neurons of each memory
load         "FROM:TO[:STEP]" (STEP one unit of the finest decimal unless given), one number, or a
             sequence of loads from 0 to 1
temperature  the same, from 0 to 10
trials       memories drawn for each load (5)
sweeps       random-order sweeps a run (40)
rule         hebb, storkey or pinv
seed         seed of the patterns and the noise
progress     show a progress bar (tqdm, when it is installed)
)";

}  // namespace docs
