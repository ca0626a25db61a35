// What help() says of each part of the Python module: the manual page's words, in Python's terms.
// A call's text begins with its signature as Python reads it for inspect.signature and help()
// ("name(self, ...)" then a line "--"): every keyword it takes, with its default (None: the
// command's own default).
#pragma once

namespace docs {

// The literals here are raw strings: quotes, backslashes and line breaks reach Python as typed,
// and the first closing parenthesis followed by a double quote ends the text, so that pair cannot
// occur inside one. inline gives each constant a single definition however many sources include
// the header. A module is not called, so this text has no signature line. The option names
// promised here are the command's own: the binding lists max-steps, and KeywordSpelling turns a
// fault's wording into the keyword form before it is raised.
inline constexpr const char* kModule = R"(The Hopfield memory of the hopfield command, for Python.

The same C++ engine as `hopfield`, with numpy arrays in and out:

    import hopfield
    letters = hopfield.example("letters")               # hopfield.load(path) reads a file
    memory = hopfield.Memory(letters, rule="hebb")      # learned here, once
    run = memory.recall("B", flip=14, seed=2)            # runs on the learned memory
    print(run["end"], run["steps"], run["energy"][-1])

Every option of the command is a keyword argument of the same name ('-' as '_': max_steps), with
the same default and the same bounds; None leaves an option at its default. Every result is a
dict (a hopfield.Result) with the keys and numbers of the command's --json, its arrays of one
dtype per field whatever their values: states and patterns of cells int8, counts int64, energies,
overlaps and weights float64. A table (capacity's and phase's rows, beta_sweep's, map's ends) is
also there as columns (result.columns) and as a pandas DataFrame (result.frame()).

A value of the wrong type raises TypeError, a wrong value ValueError with the command's message
(options spelled as keywords), a memory too large for this machine MemoryError. Long calls let
other Python threads run and stop at Ctrl-C (KeyboardInterrupt): only the call that was
interrupted; calls in other threads go on.

load(path, ...)          patterns from .cells files or Netpbm images
example(name)            the examples that come with the package (examples() lists them)
Patterns(names, array)   patterns of one's own; a sequence: letters["A"], letters[:3], ...
Memory(patterns, rule)   a memory: recall, recall_many, map, beta_sweep, energy, overlaps, weights
Memory.from_weights(w, patterns)  a memory of weights of one's own
capacity(neurons, count) the capacity experiment on random patterns
phase(neurons, load, temperature)  the phase diagram beside the theory
random_patterns(count, neurons), checkerboard(rows, columns), flip(state, k)
plot                     matplotlib pictures: plot.patterns, plot.run, plot.weights, plot.overlaps
)";

// Which table becomes columns is named when the record is wrapped: capacity and phase pass "rows",
// while boltzmann passes no table name. The grid is not part of the dict; PhaseCall attaches it as
// an attribute afterwards, by folding the rows. With 3 loads and 4 temperatures, overlap is 3 x 4
// and row 6 of the table lands at overlap[1, 2].
inline constexpr const char* kResult = R"(A result: the dict of the command's --json.

columns  where the result has a table (rows, or map's ends): its columns, one array or list
         each (float64 with NaN where a value is null); else None
frame()  those columns as a pandas DataFrame, where pandas is installed
grid     phase only: load and temperature, and overlap, spread and theory as load x temperature
         arrays
)";

// The image formula maps black to +1 and white to -1: with maxval 255, g = 0 gives 1, g = 51 gives
// 0.6 and g = 255 gives -1. Row order means that cell n lies at row n / columns and column n %
// columns, so cell 23 of a 10 x 10 grid is at (2, 3). The constructor's call stands in the body
// without a "--" line, so Python takes it as prose and not as a signature.
inline constexpr const char* kPatterns = R"(Patterns as read from files: names, an array, the grid's shape.

names  the patterns' names, in file order (unnamed blocks are numbered, unnamed images take the
       file's name)
array  P x N float64, read-only, one pattern a row: -1/+1 for cells, for images 1 - 2 g / maxval
       (dark is on)
shape  (rows, columns): each pattern is a grid of rows x columns = N cells, in row order
image(i)  pattern i as its rows x columns grid, for matplotlib's imshow

Patterns(names, array, shape=None) makes them of one's own: an array of P x N values in [-1, 1]
(or P x rows x columns, which gives the shape), one name a pattern. Patterns can be pickled.
)";

// CPython splits a signature off a docstring only if the text opens with the function's own name
// and the closing parenthesis is followed by a line "--" and then an empty line. If any of these
// is altered, inspect.signature finds nothing and help() prints the first line as prose. The
// signature is parsed as Python, so each default in these texts has to be a valid Python
// expression, such as None, a number or a quoted string.
inline constexpr const char* kLoad = R"(load(path, *more)
--

Reads a pattern file (.cells: rows of '.' off and 'O' on, blocks separated by blank lines,
'!Name: X' names the next block) or Netpbm images (PBM, PGM; several to a file, '# Name: X' names
the next), with the command's own readers. Several paths are read in the order given, as several
--patterns options are; all their patterns must be of one size. "-" reads standard input.
A fault raises ValueError with the command's message, which says where: FILE:LINE:COLUMN.
)";

inline constexpr const char* kMemory = R"(A Hopfield memory learned from patterns, as `hopfield` learns the patterns of its files.

patterns  a Patterns from hopfield.load, or any P x N array-like of values in [-1, 1], one
          pattern a row (or P x rows x columns, which gives the shape). The discrete rules learn
          each value's sign (0 counts as off), as the command does with an image's grays; the
          modern rule keeps the values.
rule      hebb (w_ij = sum of xi_i xi_j, diagonal 0, unscaled), storkey (learned one pattern at a
          time with its local fields, on the scale of 1/N), pinv (the projection rule, the
          pseudo-inverse), dense (F(x) = x^degree on each overlap, no weights), exp (exp of each
          overlap, no weights), sequence (w_ij = sum of xi_i^(mu+1) xi_j^mu: each pattern carried
          into the next, the patterns a cycle in their order; no energy), covariance (sparse
          patterns: w_ij = sum of (xi_i - a)(xi_j - a) / (N a (1 - a)) in 0/1 terms, 0/1 states, on
          above a threshold), perceptron (each neuron's row corrected pattern by pattern until
          every pattern's stability xi_i h_i / |w_i| is above the margin; rows of length 1, not
          symmetric, no energy) or modern (the continuous memory, whose step is one head of attention).
names     the patterns' names; p0, p1, ... for an array, the file's names for Patterns
shape     (rows, columns) of each pattern's grid; (1, N) for an array
degree    n of F(x) = x^n, for the dense rule (2 to 64; None for 3)
beta      the modern rule's inverse temperature, any number above 0; None for 1/sqrt(N)
sequence  held notes (hebb): lambda, 0 to 1000, the weight of the sequence rule's net input from
          the state delay steps back beside hebb's; above 1 each pattern is held about delay + 1
          steps and gives way to the next, below 1 it stays. None for none
delay     held notes' delay: whole steps (sync) or sweeps (async, random), 1 to 10000; None for 4
activity  the covariance rule's a, above 0 and below 1; None for the patterns' own mean
threshold the covariance rule's theta, -1000 to 1000; None for 1/2 - a
margin    the perceptron rule's kappa, 0 to 100: the stability every pattern must pass at every
          neuron; None for 0 (strictly positive). The property learning says how far it got
max_epochs the perceptron rule's most epochs, 1 to 1000000; None for 1000. Rows still short of
          the margin are listed in learning["rows_short"], never hidden
clip      True: each learned weight replaced by its sign times the weights' mean size (synapses
          of two values), for hebb, storkey, pinv, covariance and perceptron
connections the fraction of connections kept, above 0 and at most 1; None for all. Each is kept
          with that probability, drawn from seed, the same draw for every rule
dilution  "symmetric" (w_ij and w_ji kept together, the default) or "asymmetric" (each on its own)
seed      the seed of the connections kept (1); a call's own seed= is its runs'
order     the sequence's cycle (rule "sequence", or held notes): the patterns' names in the order
          it plays them, as a list or as "A,C,B"; the patterns left out are not learned

The memory is learned here, once (storkey's learning shows a progress bar where tqdm is installed,
and stops at Ctrl-C); every call runs on it with that call's dynamics. A memory can be pickled:
it is learned again where it is unpickled.
)";

// The signature has no self because the call is made on the class. In the example the copy is
// needed, since weights is read-only. Row i holds the inputs of neuron i, so zeroing columns 0 to
// 9 cuts what those ten neurons send; zeroing rows 0 to 9 would cut what they receive. The cut
// generally breaks the symmetry, as w[20, 3] becomes 0 while w[3, 20] stays, and the energy is
// then NaN. On temperature: T = 0.5 on the 1/N scale corresponds to 50 for unscaled hebb sums of
// 100 neurons.
inline constexpr const char* kFromWeights = R"(from_weights(weights, patterns, *, names=None, shape=None)
--

A memory that runs the weights given, as they are, for exercises that change weights by hand:

    memory = hopfield.Memory(letters)
    w = memory.weights.copy()
    w[:, :10] = 0                                      # cut the synapses out of ten neurons
    cut = hopfield.Memory.from_weights(w, letters)
    cut.recall("A", flip=5)

weights    N x N numbers, finite; symmetric or not. Neuron i's net input is sum over j of
           w[i, j] s_j, its own weight w[i, i] among them.
patterns   what its states are measured against (overlaps, match, mixture), as Memory takes
           them, with names= and shape= as there; they are not learned.

Symmetric weights (w[i, j] == w[j, i] exactly) have the energy -1/2 s.W.s, which async updates
never raise; others have none (NaN, as for the sequence rule). Its rule is "given"; it recalls,
maps and measures as a learned memory does; .weights is the matrix given. A temperature acts on
the net inputs as they are: weights on the scale of hebb's sums (not divided by N) need a
temperature N times as large.
)";

// The keyword defaults are None so that the command's defaults apply, and the list below gives
// those values. The type of flip matters: 1 flips one cell, 1.0 flips every cell, and 0.14 of 100
// cells flips 14. The start counts as a state, so a run of 7 steps gives 8 rows in states and 8
// entries in energy and overlaps. Under noise, h = 0 turns a neuron on with probability 1/2 at any
// T above 0, and h = 0.25 at T = 0.5 with probability 1 / (1 + e^-1), about 0.73.
inline constexpr const char* kRecall = R"(recall(self, start, *, flip=None, hide=None, redraw=None, clamp=None, update=None, tie=None, states=None, max_steps=None, seed=None, temperature=None, beta=None)
--

Runs the dynamics from one start state until they end: a step that changes nothing (a fixed
point), a state seen before (a cycle), or max_steps steps. The dict of `hopfield recall --json`.

start      a stored pattern's name or index (an int or a numpy integer), a mixture of stored
           patterns ("A+B-C"), a file's path (its first pattern), or a state: N values, or the
           memory's rows x columns grid of them (the signs are taken for the discrete rules)
flip=K     flip the sign of K distinct cells of the start, chosen by seed; a float from 0 to 1 is
           that fraction of the cells, rounded
hide="SIDE:FRACTION"  hide the start's cells on one side (top, bottom, left, right), that fraction
           of its rows or columns: off for the discrete rules, 0 for the modern rule
redraw=F   draw each cell of the start afresh, on or off at even odds, with probability F (after
           flip), chosen by seed
clamp      neurons held at their start values for the whole run (the discrete rules): "SIDE:FRACTION"
           as hide takes it, a pattern file's path (its on cells), or an array of the memory's
           shape whose true cells are held; the dict adds clamped, the indices held
update     "sync" (all at once), "async" (in index order, the default but for the sequence rule,
           whose cycle plays in sync) or "random" (a fresh order each step)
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
rule, beta, attention (the weights at each state), holds and blend. match has one shape for every
rule: {"name", "reversed", "weight"}, weight the modern memory's weight of the pattern at the end
(None for the discrete rules), reversed False for the modern memory.
)";

// Here states holds one end per run, whereas recall's states holds the whole path of one run. With
// trials the runs take consecutive seeds, so batches with nearby seeds share runs: ten trials from
// seed=1 and ten from seed=2 have nine seeds in common. Batches meant to be independent need seeds
// at least K apart, such as 1 and 11 for ten trials. The same fact lets a single run of a batch be
// repeated in full with recall and its seed.
inline constexpr const char* kRecallMany = R"(recall_many(self, starts, *, trials=None, flip=None, hide=None, redraw=None, clamp=None, update=None, tie=None, states=None, max_steps=None, seed=None, temperature=None, beta=None)
--

Runs from many starts at once, on every processor core: each run gives the same end as recall
from that start alone. starts: a K x N array of states, or a list of K stored patterns' names or
indices; or one start (as recall takes it) with trials=K, run k then seeded seed + k, so that
with flip= each run flips other cells. Options as recall.

The dict: neurons, rows, columns, names; states (the K end states, K x N int8), steps (int64),
end and cycle (how each run ended), overlaps (K x P float64: each end with every pattern) and
match (for each run the stored pattern its end is, as recall's match, or None). The modern
memory runs a batch of queries, as attention takes them: rule and beta; states (K x N float64),
steps, end, holds (pattern, metastable or average), attention (K x P: the weights at each end),
overlaps, match (with its weight) and blend. .frame() is one row a start: start (its name, else
its index; trial with trials=), end, steps, cycle, match, reversed (the modern memory: holds,
match and its weight), and overlap_A, ... for each stored pattern.
)";

// Taking signs first means that graded values do not give a graded energy under the discrete
// rules: (0.3, -0.8, 0) is measured as (1, -1, -1). As a worked value, two neurons joined by w_12
// = w_21 = 1 have energy -1/2 (1 + 1) = -1 when they agree and +1 when they differ. Rules without
// an energy give NaN.
inline constexpr const char* kEnergy = R"(energy(self, state)
--

The energy of a state (N values, or the rows x columns grid), as recall's energy gives it: for
the discrete rules the state's signs, 0 counting as off.
)";

// For patterns and states of -1 and +1, k differing cells give 1 - 2k/N: flipping 14 of 100 cells
// of a stored pattern leaves an overlap of 0.72 with it. The pattern itself gives 1, its reverse
// -1, and a state that agrees on half the cells gives 0. The result follows the order of the
// stored patterns, one value for each.
inline constexpr const char* kOverlaps = R"(overlaps(self, state)
--

The state's overlap with every stored pattern, pattern . state / N (P float64), as recall's
overlaps gives them.
)";

// The seed's default is written out as 1 and not as None, because None has a meaning of its own
// here: fresh patterns on each call. To look at the patterns behind one capacity row, give the
// row's pattern count, the experiment's neurons and the same seed, and choose the memory with
// trial, which counts from 0.
inline constexpr const char* kRandomPatterns = R"(random_patterns(count, neurons, *, seed=1, trial=0)
--

count random patterns of neurons cells, each -1 or +1 with probability one half, drawn as trial
`trial` of the capacity experiment draws the patterns of that count (named p0, p1, ...). seed
as numpy takes one: a whole number (the same patterns every time), None (fresh ones each call),
or a numpy Generator (its next draw picks them).
)";

// This makes the start of a run visible: flip(x, 14, seed=2) gives the cells that recall flips
// with flip=14 and seed=2. The type of k decides its meaning, as there: 1 is one cell, 1.0 is all
// of them. As the cells are distinct, none is flipped back, and the overlap of a -1/+1 state with
// its original falls by exactly 2k/N.
inline constexpr const char* kFlip = R"(flip(state, k, *, seed=1)
--

A copy of the state with the sign of k distinct cells flipped (a float from 0 to 1: that fraction
of the cells, rounded), chosen by seed as recall's flip= chooses them.
)";

// Start numbers read from the lowest bit: with 4 neurons, k = 5 is binary 0101, so neurons 0 and 2
// are on. The limit of 24 neurons already means 2^24 = 16,777,216 runs, and each further neuron
// would double them. Each start is counted at one end, so the basins add up to 2^N. Random order
// is left out because an end would then depend on the draw as well as on the start, and a basin
// would have no fixed size.
inline constexpr const char* kMap = R"(map(self, *, update=None, tie=None, states=None, max_steps=None, seed=None, beta=None)
--

Runs from every one of the 2^N states of a memory of at most 24 neurons, with sync or async
updates, and reports each distinct end: how it ends, how many start states reach it (its basin),
what it is, and the first start state that reaches it (start number k has neuron i on where bit i
of k is 1). The dict of `hopfield map --json`. Options: update, tie, states, max_steps.
)";

// The third part of this text multiplies, whereas the third part of capacity's count and of
// phase's axes adds. The default runs 0.01, 0.016, 0.0256 and so on: 20 values, the last about
// 75.6, since the next, about 121, exceeds 100. TO is therefore a bound and need not be reached.
// The distance needs a stored pattern to measure against, so a start given as a bare state has
// none.
inline constexpr const char* kBetaSweep = R"(beta_sweep(self, start, beta='0.01:100:1.6', *, flip=None, hide=None, max_steps=None, seed=None)
--

Runs the modern (continuous) memory of these patterns from one start at each beta and reports
what each end holds: one pattern, a metastable blend of some, or the average of all, with the
largest weight and, when the start is a stored pattern's name or index, the distance
|end - x| / sqrt(N) to it. The dict of `hopfield beta --json`.

start  as for recall
beta   "FROM:TO[:FACTOR]": from FROM, times FACTOR (2 unless given) while at most TO; or a
       sequence of values, any numbers above 0 and at most 1000000
flip, hide, max_steps, seed  as for recall
)";

// This documents a property, so it has no signature line. With rows as inputs, the net inputs of
// state s are W @ s; the direction matters as soon as the matrix is not symmetric, as with
// asymmetric dilution. The first use pays for the matrix: 1000 neurons take 1000 x 1000 x 8 bytes,
// 8 MB. To change weights, copy the array and pass the copy to Memory.from_weights.
inline constexpr const char* kWeights = R"(The learned weight matrix, N x N float64 (hebb, storkey, pinv):
row i holds the weights into neuron i. Made once, at the first use, and read-only. Raises
ValueError for the rules without weights.
)";

// progress and client belong to the Python call alone and are never passed on as command options.
// The default count gives 20 rows, 10 to 200, and with 20 trials the row of P = 10 makes 200 runs.
// For N = 100 the reference loads are 0.138, about 0.109 and about 0.054, that is 13.8, 10.9 and
// 5.4 patterns; the default noise flips 10 cells, so runs start at overlap 0.8. With threshold
// "best" and a = 0.1, the thetas tried run from -0.1 to 0.9 in steps of 0.05.
inline constexpr const char* kCapacity = R"(capacity(neurons, count='10:200:10', *, progress=False, client=None, trials=None, noise=None, rule=None, degree=None, beta=None, update=None, tie=None, states=None, max_steps=None, seed=None, activity=None, threshold=None, margin=None, max_epochs=None, clip=None, connections=None, dilution=None)
--

The classic experiment: for each pattern count P, `trials` memories of P random patterns (each
cell -1 or +1 with probability one half), each learned and started from every stored pattern with
round(noise N) distinct cells flipped. The dict of `hopfield capacity --json`: its rows hold the
load P/N, the fraction of runs that end exactly at their pattern (recalled), the mean final
overlap with it, and the fraction of stored patterns that are fixed points (stable); reference
holds the loads 0.138, 1/(2 ln N) and 1/(4 ln N).

neurons   neurons of each memory
count     "FROM:TO[:STEP]", or a range or sequence of pattern counts
trials    memories drawn for each count (20)
noise     fraction of cells flipped in each start (0.1); sparse patterns: of the on cells moved
activity  sparse patterns, each cell on with probability activity, in 0/1 states (as for the
          covariance rule, whose rows run so at any activity): rows add errors (the cells an end
          gets wrong over N a) and information (the bits a weight holds, load (H(a) - H(xi | end))),
          overlap is the covariance rule's, reference adds sparse, 1/(2 a |ln a|), gardner and
          gardner_bits (the most patterns any weights hold, and its bits a weight)
threshold the covariance rule's theta (1/2 - a by default), or "best": each row at the theta
          of -a + k/20 (k = 0 to 20) that recalls most, given in its rows' threshold
clip, connections, dilution  as for Memory: thinned connections add load_kept, P / (c N), to the
          rows and dilute, 2/pi, to the reference; clipped hebb adds clipped, about 0.10
margin, max_epochs  the perceptron rule's, as for Memory: rows add learned (the fraction of
          neurons whose row reached the margin) and cover (Cover's chance that a row of N - 1
          inputs can be learned at all), reference adds gardner (Gardner's most patterns a neuron
          at that margin, 2 at 0), and the dict margin and max_epochs
rule, degree, beta, update, tie, states, max_steps, seed  as for Memory and recall
progress  show a progress bar (tqdm, when it is installed)
client    a dask.distributed.Client: the rows as tasks of a few seconds on its workers (small
          rows together, a large row in parts of its trials where the rows are too few to keep
          the workers busy), gathered into the same dict, to the bit

The trials of a count run on every processor core; the numbers do not depend on how many.
)";

// In the encoder's plan, visible units 0 to 3 and 4 to 7 each join the hidden units and the hidden
// units join each other, but the two visible groups are not joined, so what one tells the other
// passes through the hidden units. With 2 hidden units that is 10 units, 1024 states, within the
// exact method's bound, and a 10 x 10 weight matrix. For 4 distinct patterns on 8 visible units,
// optimum is -ln 4, about -1.39, and uniform is -8 ln 2, about -5.55.
inline constexpr const char* kBoltzmann = R"(boltzmann(patterns, hidden, *, progress=False, connect=None, method=None, cd=None, epochs=None, rate=None, seed=None, samples=None)
--

A Boltzmann machine learned from the patterns (the visible units, on cells 1) with hidden units,
as `hopfield boltzmann` learns it: the dict of its --json. Each epoch changes the weights by
rate (<s_i s_j>_clamped - <s_i s_j>_free), the statistics exact (every state summed: at most 20
units, or a restricted machine's visible states), sampled (annealed Gibbs sweeps with noisy
clamping) or by CD-k (restricted machines).

patterns  a Patterns or a P x V array-like (values above 0 on)
hidden    the hidden units, 1 or more
connect   "all" (the default), "restricted" (visible with hidden only) or a plan of sets joined
          by ':' and separated by ',' (v, h, vA, hA, vA-B, hA-B): "v0-3:h,v4-7:h,h:h" is the 4-2-4
          encoder
method    "exact" (the default), "sample" or "cd"; cd  k of CD-k (1)
epochs    learning steps (100); rate  the learning rate (0.1); seed  of the first weights and
          every sample (1)
samples   states of the learned machine's Gibbs chain, one sweep apart, as samples (none)
progress  show a progress bar (tqdm, when installed); Ctrl-C stops it

The dict: visible, hidden, method, connect, epochs, rate, names, weights ((V + H) x (V + H),
visible first, 0 where not joined), biases, log_likelihood (one an epoch, None where it cannot be
summed), optimum (-ln of the distinct patterns' count) and uniform (-V ln 2); samples where
asked for. hopfield.Boltzmann keeps a machine to train in steps and sample from.
)";

// A stream per epoch is what makes split training repeatable: in fit(x, 30) then fit(x, 20), the
// second call uses the streams of epochs 31 to 50, just as one call of 50 does. A single stream
// carried through would tie the bits to where training stopped. hidden is a method here, so the
// number of hidden units is read as hidden_units. The bound of 20 units means at most 2^20 =
// 1,048,576 states to sum; 12 visible and 8 hidden units just fit. sample replaces the samples
// option of the function.
inline constexpr const char* kBoltzmannClass = R"(A Boltzmann machine to train in steps, sample from and read: the machine of
hopfield.boltzmann, kept. Boltzmann(hidden, *, connect=None, method=None, cd=None, epochs=None,
rate=None, seed=None) takes what that call takes (its doc says each); the visible units are the
cells of the first patterns it is fitted to.

fit(patterns, epochs=None, *, progress=False)   trains for epochs more (the constructor's, or 100),
        each epoch drawing from its own stream of the seed, so that fit(x, 30) then fit(x, 20)
        gives the bits of fit(x, 50); returns the machine. Ctrl-C stops it and leaves the machine
        as it was.
sample(count=10, *, sweeps=1, start=None, clamp=None, seed=None)   count states of the visible
        units (count x V, 0 and 1) from one Gibbs chain at T = 1, sweeps apart, from start (random
        where None), holding the visible units that clamp (V values, nonzero held) marks: a
        pattern completed from a part.
log_likelihood(patterns)   the mean ln p(v) of the patterns, exact; None where the states cannot
        be summed (more than 20 units, or a restricted machine's 20 visible ones).
hidden(patterns)   P x H: each hidden unit's mean with the visible units clamped to each pattern
        (a restricted machine's sigma(c_j + sum of w_ij v_i); else summed over every state); None
        where it cannot be summed.

weights, biases, curve (one log-likelihood an epoch, None where it cannot be summed), visible,
hidden_units, method, connect: what it is and has learned; weights and biases are None before
the first fit. It pickles, learned weights and curve with it.
)";

// Without a STEP the way a number is written sets the spacing: "0.01:0.15" steps by 0.01 and gives
// 15 loads, while "0.1:0.5" steps by 0.1 and gives 5. Rounding can give no pattern at all, so the
// minimum applies: N = 100 at load 0.001 rounds to 0 and runs with 1 pattern. With the default 40
// sweeps the overlap is averaged over the last 20. The table has a row for each pair of load and
// temperature, and PhaseCall relies on their order, load by load, to build the grid.
inline constexpr const char* kPhase = R"(phase(neurons, load, temperature, *, progress=False, client=None, rule=None, trials=None, sweeps=None, seed=None)
--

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
client       a dask.distributed.Client: the loads' points as tasks of a few seconds on its
             workers (small ones together), gathered into the same dict and grid, to the bit
)";

}  // namespace docs
