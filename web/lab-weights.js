// The lab's weights panel: the heat map of the learned weights, the weights into one neuron on
// the grid, and their histogram, from hopfield's weights --json.
'use strict';

// After each run for memories of up to 256 neurons; a larger matrix (up to a million weights) only
// when asked for, so that a run never waits for it.
function showWeights(asked) {
  const s = settings(), n = lab.rows * lab.columns;
  showPatternOverlaps(s);
  $('weights-show').hidden = n <= 256;
  $('weight-frames').hidden = true;  // until there are weights to draw in them
  if (!ruleHas(s.rule, 'weights')) {
    $('weights-show').hidden = true;
    $('weights-note').textContent = `The ${s.rule} rule has no weight matrix: it works on the patterns themselves.`;
    return;
  }
  if (n > 256 && !asked) {
    $('weights-note').textContent = `${n} by ${n} weights: press Show the weights to draw them.`;
    return;
  }
  const result = runHopfield(['weights', '--patterns', 'memory.cells', ...weightOptions(s), '--json'], files());
  if (result.status !== 0) { $('weights-note').textContent = result.stderr.trim(); return; }
  const weights = result.json.weights;
  // Held notes run two terms; the matrix drawn is the first, and the note names the second.
  $('weights-note').textContent = s.rule === 'hebb' && s.sequence > 0
    ? `${n} by ${n} weights of the hebb rule, the term on the present state: red above 0, blue below, white 0. ` +
      `Held notes add a second term: λ = ${s.sequence} times the sequence rule's weights (choose that rule to see them), ` +
      `on the state τ = ${s.delay} steps back.`
    : `${n} by ${n} weights of the ${s.rule} rule: red above 0, blue below, white 0.`;
  $('weight-frames').hidden = false;
  heatMap($('weights'), weights);
  const bins = weightBins(weights);
  $('weight-histogram').dataset.bins = JSON.stringify(bins);
  histogram($('weight-histogram').querySelector('svg'), bins);
  const neuron = Math.min(n - 1, Math.max(0, Number($('neuron').value) || 0));
  $('neuron').max = n - 1;
  const incoming = weights[neuron], scale = Math.max(1e-300, ...incoming.map(Math.abs));
  gridCanvas($('incoming'), incoming, lab.rows, lab.columns, (v) => weightColour(v, scale));
}
// The stored patterns' overlaps with one another, a small table of up to 16 patterns, each cell
// coloured as a weight is (red above 0, blue below), and the two most alike named.
function showPatternOverlaps(s) {
  const figure = $('pattern-overlaps'), names = lab.memory.names;
  figure.hidden = s.rule === 'modern' || names.length < 2 || names.length > 16;
  if (figure.hidden) { figure.dataset.values = '[]'; return; }
  const result = runHopfield(['weights', '--patterns', 'memory.cells', ...weightOptions(s), '--overlaps', '--json'], files());
  if (result.status !== 0) { figure.hidden = true; return; }
  const overlaps = result.json.overlaps;
  figure.dataset.values = JSON.stringify(overlaps);
  const cell = (tag, text, colour) => Object.assign(document.createElement(tag), { textContent: text, ...(colour ? { style: `background:${colour}` } : {}) });
  const head = document.createElement('tr');
  head.append(cell('td', ''), ...names.map((name) => cell('th', name)));
  const rows = overlaps.map((row, mu) => {
    const tr = document.createElement('tr');
    // Shades of at most 0.6 of a weight's full colour, so that the dark numbers stay readable.
    tr.append(cell('th', names[mu]), ...row.map((v) => cell('td', v.toFixed(2), weightColour(0.6 * v, 1))));
    return tr;
  });
  figure.querySelector('table').replaceChildren(head, ...rows);
  let most = [0, 1];
  for (let mu = 0; mu < names.length; mu++) {
    for (let nu = mu + 1; nu < names.length; nu++) if (Math.abs(overlaps[mu][nu]) > Math.abs(overlaps[most[0]][most[1]])) most = [mu, nu];
  }
  $('pattern-overlaps-note').textContent = `${names[most[0]]} and ${names[most[1]]} overlap most: ${overlaps[most[0]][most[1]].toFixed(2)}.`;
}

document.getElementById('neuron').addEventListener('change', () => showWeights(true));
document.getElementById('weights-show').addEventListener('click', () => showWeights(true));
