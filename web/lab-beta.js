// The continuous (modern) memory in the lab: beta on a log scale, the grid shaded by continuous
// states, the attention weights as named bars at the shown step, the end in words, and the sweep
// over beta. Every number comes from a run of hopfield; these functions only show it.
'use strict';

// The slider holds log10 beta, from -2 to 2; beta itself to three significant digits, written as a
// plain decimal, as the command takes it.
function betaValue() { return Number((10 ** Number($('beta').value)).toPrecision(3)); }
function setBeta(beta) {
  $('beta').value = String(Math.log10(beta));
  $('beta-value').textContent = String(betaValue());
}
// (lab-beta.js comes before lab.js, whose $ is not there yet when these listeners are added.)
for (const type of ['input', 'change']) {
  document.getElementById('beta').addEventListener(type, () => { $('beta-value').textContent = String(betaValue()); });
}

// The settings the chosen rule has: the modern rule has beta, and no update order, tie rule or
// binary states; only dense has a degree; only hebb, storkey and pinv have a temperature.
function showRuleControls() {
  const rule = $('rule').value;
  for (const id of ['update', 'tie']) $(id).disabled = rule === 'modern';
  $('states').disabled = rule === 'modern' || rule === 'covariance';  // covariance runs 0/1 states
  $('threshold').disabled = rule !== 'covariance';
  $('beta').disabled = rule !== 'modern';
  $('degree').disabled = rule !== 'dense';
  $('margin').disabled = rule !== 'perceptron';
  for (const id of ['clip', 'connections', 'dilution']) $(id).disabled = !matrixRule(rule);
  $('temperature').disabled = !ruleHas(rule, 'noise');
}
document.getElementById('rule').addEventListener('change', showRuleControls);

// A cell of a continuous state in gray: -1 light, 1 dark; the drawing itself stays on and off.
function shadeCell(cell, value) {
  const continuous = lab.run && lab.run.rule === 'modern';
  if (!continuous) { cell.style.background = ''; return; }
  const level = Math.round(244 - ((Math.max(-1, Math.min(1, value)) + 1) / 2) * (244 - 27));
  cell.style.background = `rgb(${level},${level},${level})`;
}

function describeModernEnd(json) {
  const steps = `${json.steps} ${json.steps === 1 ? 'step' : 'steps'}`;
  const how = json.end === 'fixed point' ? `A fixed point after ${steps}` : `The step limit, after ${steps}`;
  const what = json.match ? `the stored pattern ${json.match.name} (weight ${json.match.weight.toFixed(3)})`
    : json.blend ? `a metastable state of ${json.blend.slice(0, 8).join(', ')}${json.blend.length > 8 ? ` and ${json.blend.length - 8} more` : ''}`
      : 'the average of all patterns';
  return `${how}: ${what}.`;
}

// The weights at the shown step, largest first: eight named bars, and how much the rest hold.
function showAttention(run, step) {
  const figure = $('attention'), list = figure.querySelector('ol');
  const modern = Boolean(run && run.rule === 'modern');
  figure.hidden = !modern;
  $('attention-note').hidden = !modern;
  if (!modern) { figure.dataset.values = '[]'; list.replaceChildren(); return; }
  const weights = run.attention[step];
  figure.dataset.values = JSON.stringify(weights);
  const order = weights.map((w, k) => k).sort((a, b) => weights[b] - weights[a] || a - b);
  const items = order.slice(0, 8).map((k) => {
    const item = document.createElement('li');
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = run.names[k];
    const track = document.createElement('span'), bar = document.createElement('span');
    track.className = 'track';
    bar.className = 'bar';
    bar.style.width = `${(100 * weights[k]).toFixed(1)}%`;
    track.append(bar);
    const value = document.createElement('span');
    value.className = 'value';
    value.textContent = weights[k].toFixed(3);
    item.append(name, track, value);
    return item;
  });
  if (order.length > 8) {
    const rest = order.slice(8).reduce((sum, k) => sum + weights[k], 0);
    const item = document.createElement('li');
    item.className = 'rest';
    item.textContent = `${order.length - 8} more: ${rest.toFixed(3)} in all`;
    items.push(item);
  }
  list.replaceChildren(...items);
}

// Twenty values of beta, 0.01 times 1.6 each time, up to 75.6: the start run at each.
function betaSweepArguments(s, start, flips) {
  const from = start === 'drawing' ? ['--start', 'start.cells'] : ['--start', start];
  return ['beta', '--patterns', 'memory.cells', ...from, '--flip', String(flips), '--beta', '0.01:100:1.6',
          '--max-steps', String(s.maxSteps), '--seed', String(s.seed), '--json'];
}

// The end state at three values of beta side by side, each run as the lab runs the modern memory:
// the largest that ends at the average, the blend nearest the lab's own beta, and the smallest
// that ends at one pattern. A blend in which one pattern holds most of the weight looks
// much like that pattern alone; beside the other two, what it keeps of the others is seen.
function showThreeEnds(rows, names) {
  const last = (kind) => [...rows].reverse().find((row) => row.end === kind);
  const s = settings();
  const distance = (row) => Math.abs(Math.log(row.beta) - Math.log(s.beta));
  const blend = rows.filter((row) => row.end === 'metastable').sort((a, b) => distance(a) - distance(b))[0];
  const chosen = [last('average'), blend, rows.find((row) => row.end === 'pattern')].filter(Boolean);
  $('beta-ends').hidden = chosen.length === 0;
  $('beta-ends').querySelector('ol').replaceChildren(...chosen.map((row) => {
    // beta to six digits, as the command takes a decimal (the sweep's are products of 1.6's).
    const beta = Number(row.beta.toPrecision(6));
    const result = runHopfield(recallArguments({ ...s, rule: 'modern', beta }, $('start').value, flipCount()), files());
    const item = document.createElement('li');
    const label = document.createElement('span');
    if (result.status !== 0) { label.textContent = result.stderr.trim(); item.append(label); return item; }
    const { states, rows: r, columns } = result.json;
    label.textContent = `β = ${format(beta, 3)}: ` + (row.end === 'average' ? `the average of all ${names.length}`
      : row.end === 'pattern' ? row.blends[0] : `a blend of ${row.blends.length}`);
    item.append(thumbnail(states[states.length - 1], r, columns, 56), label);
    return item;
  }));
}

document.getElementById('beta-run').addEventListener('click', () => {
  const begun = performance.now();
  const args = betaSweepArguments(settings(), $('start').value, flipCount());
  const result = runHopfield(args, files());
  const svg = $('beta-sweep').querySelector('svg');
  if (result.status !== 0) {
    $('beta-note').textContent = result.stderr.trim();
    $('beta-sweep').dataset.rows = '[]';
    $('beta-ends').hidden = true;
    svg.replaceChildren();
    return;
  }
  const { rows, names } = result.json;
  $('beta-sweep').dataset.rows = JSON.stringify(rows);
  linePlot(svg, [
    { label: 'largest', points: rows.map((row) => [Math.log10(row.beta), row.largest]), dash: '' },
    { label: 'blended', points: rows.map((row) => [Math.log10(row.beta), row.blends.length / names.length]), dash: '5 3' },
  ], { xLabel: 'log₁₀ β', yRange: [0, 1] });
  const kinds = rows.map((row) => row.end);
  const firstOne = rows.find((row) => row.end === 'pattern');
  showThreeEnds(rows, names);
  $('beta-note').textContent = `${kinds.filter((k) => k === 'average').length} values end at the average, ` +
    `${kinds.filter((k) => k === 'metastable').length} in a blend, ${kinds.filter((k) => k === 'pattern').length} at one pattern` +
    `${firstOne ? ` (from β = ${format(firstOne.beta, 3)}, ${firstOne.blends[0]})` : ''}. The command: ${commandLine(args.slice(0, -1))}`;
  performance.measure('beta-sweep-drawn', { start: begun });
});
