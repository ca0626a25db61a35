// The lab's controls: the drawing, the memory, the settings, a run and its animation, the
// weights, the map and the capacity experiment. Every result comes from runHopfield (lab-run.js).
'use strict';

const $ = (id) => document.getElementById(id);
const lab = {
  rows: 7, columns: 7,
  drawing: new Array(49).fill(0),  // 1 on, 0 off, in row order
  memory: { names: [], patterns: [], rows: 0, columns: 0 },  // as the program read it
  run: null, step: 0, timer: null,
};

// ---- the drawing -------------------------------------------------------------------------------

function cellElement(k) { return $('grid').children[k]; }

function showCells(values) {
  values.forEach((v, k) => {
    const cell = cellElement(k);
    if (cell) {
      cell.setAttribute('aria-pressed', v > 0 ? 'true' : 'false');
      shadeCell(cell, v);
    }
  });
}

function buildGrid(rows, columns) {
  lab.rows = rows;
  lab.columns = columns;
  lab.drawing = new Array(rows * columns).fill(0);
  $('rows').value = rows;
  $('columns').value = columns;
  $('capacity-neurons').value = rows * columns;
  const preset = `${rows}x${columns}`;
  $('size').value = [...$('size').options].some((o) => o.value === preset) ? preset : 'other';
  const grid = $('grid');
  grid.style.setProperty('--columns', columns);
  grid.replaceChildren(...lab.drawing.map((_, k) => {
    const cell = document.createElement('button');
    cell.type = 'button';
    cell.dataset.neuron = k;
    cell.tabIndex = k === 0 ? 0 : -1;
    cell.setAttribute('aria-label', `row ${Math.floor(k / columns) + 1}, column ${(k % columns) + 1}`);
    cell.setAttribute('aria-pressed', 'false');
    return cell;
  }));
}

function setDrawing(values, grays = null) {
  lab.drawing = values.map((v) => (v > 0 ? 1 : 0));
  lab.grays = grays;  // an image's own values, -1 to 1, that the modern rule starts from
  showCells(lab.drawing);
  changed();
}

// Drawing by pointer (mouse, touch, pen): the first cell decides whether the drag draws or erases.
let painting = null;
function paintAt(x, y) {
  const cell = document.elementFromPoint(x, y);
  if (!cell || cell.parentElement !== $('grid')) return;
  const k = Number(cell.dataset.neuron);
  if (lab.drawing[k] !== painting) {
    lab.drawing[k] = painting;
    cell.setAttribute('aria-pressed', painting ? 'true' : 'false');
  }
}
$('grid').addEventListener('pointerdown', (event) => {
  const cell = event.target.closest('[data-neuron]');
  if (!cell) return;
  event.preventDefault();
  stopAnimation();
  if (lab.run) lab.drawing = shownState().map((v) => (v > 0 ? 1 : 0));  // draw on what is shown
  painting = lab.drawing[Number(cell.dataset.neuron)] ? 0 : 1;
  lab.grays = null;
  $('grid').setPointerCapture(event.pointerId);
  paintAt(event.clientX, event.clientY);
  cell.focus();
});
$('grid').addEventListener('pointermove', (event) => { if (painting !== null) paintAt(event.clientX, event.clientY); });
for (const type of ['pointerup', 'pointercancel']) {
  $('grid').addEventListener(type, () => {
    if (painting === null) return;
    painting = null;
    lab.run = null;
    showCells(lab.drawing);
    changed();
  });
}
$('grid').addEventListener('click', (event) => { if (event.detail === 0) toggleCell(event.target); });  // Enter
$('grid').addEventListener('keydown', (event) => {
  const cell = event.target.closest('[data-neuron]');
  if (!cell) return;
  const k = Number(cell.dataset.neuron), moves = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -lab.columns, ArrowDown: lab.columns };
  if (event.key === ' ') {
    event.preventDefault();
    toggleCell(cell);
  } else if (event.key in moves) {
    event.preventDefault();
    const next = cellElement(Math.min(lab.drawing.length - 1, Math.max(0, k + moves[event.key])));
    cell.tabIndex = -1;
    next.tabIndex = 0;
    next.focus();
  }
});
function toggleCell(cell) {
  const k = Number(cell.dataset.neuron);
  if (Number.isNaN(k)) return;
  stopAnimation();
  const values = lab.run ? shownState().map((v) => (v > 0 ? 1 : 0)) : lab.drawing.slice();
  values[k] = values[k] ? 0 : 1;
  lab.run = null;
  setDrawing(values);
}

function resize() {
  const rows = Math.min(32, Math.max(2, Number($('rows').value) || 2));
  const columns = Math.min(32, Math.max(2, Number($('columns').value) || 2));
  buildGrid(rows, columns);
  lab.run = null;
  changed();
}
$('size').addEventListener('change', () => {
  if ($('size').value === 'other') return;
  const [rows, columns] = $('size').value.split('x').map(Number);
  $('rows').value = rows;
  $('columns').value = columns;
  resize();
});
$('rows').addEventListener('change', resize);
$('columns').addEventListener('change', resize);
$('clear').addEventListener('click', () => { lab.run = null; setDrawing(lab.drawing.map(() => 0)); });
$('invert').addEventListener('click', () => { lab.run = null; setDrawing(lab.drawing.map((v) => 1 - v)); });
$('random').addEventListener('click', () => {
  const fraction = Number($('random-fraction').value);
  lab.run = null;
  setDrawing(lab.drawing.map(() => (Math.random() < fraction ? 1 : 0)));
});

// An image becomes a drawing: scaled to the grid, dark pixels on.
$('open-image').addEventListener('change', async () => {
  const file = $('open-image').files[0];
  if (!file) return;
  const image = await createImageBitmap(file);
  const canvas = document.createElement('canvas');
  canvas.width = lab.columns;
  canvas.height = lab.rows;
  const context = canvas.getContext('2d');
  context.fillStyle = '#fff';
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.drawImage(image, 0, 0, canvas.width, canvas.height);
  const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
  lab.run = null;
  const darkness = lab.drawing.map((_, k) => 1 - (0.299 * pixels[4 * k] + 0.587 * pixels[4 * k + 1] + 0.114 * pixels[4 * k + 2]) / 127.5);
  setDrawing(darkness.map((v) => (v > 0 ? 1 : 0)), darkness);
});

// ---- the memory --------------------------------------------------------------------------------

function memoryFileText() { return $('patterns').value; }

function setMemoryText(text) {
  $('patterns').value = text;
  readMemory();
}

// The program reads the memory: the start is the file's own first pattern and no step is run,
// so what comes back is the patterns as read, or the one line that says what is wrong. The modern
// rule hands them back with their values, so that an image's grays are kept.
function readMemory() {
  const text = memoryFileText();
  const result = runHopfield(['recall', '--patterns', 'memory.cells', '--start', 'memory.cells', '--max-steps', '0', '--rule', 'modern', '--json'],
                             { 'memory.cells': text });
  $('patterns-error').textContent = result.status === 0 ? '' : result.stderr.trim();
  if (result.status === 0) {
    const { names, patterns, rows, columns } = result.json;
    lab.memory = { names, patterns, rows, columns };
    if (rows !== lab.rows || columns !== lab.columns) buildGrid(rows, columns);
  } else {
    lab.memory = { names: [], patterns: [], rows: 0, columns: 0 };
  }
  showStored();
  changed();
  if (lab.memory.names.length) runNow();
}
$('patterns').addEventListener('input', readMemory);

function showStored() {
  const { names, patterns, rows, columns } = lab.memory;
  $('stored').replaceChildren(...names.map((name, k) => {
    const item = document.createElement('li');
    const load = document.createElement('button');
    load.type = 'button';
    load.setAttribute('aria-label', `Load ${name} into the drawing`);
    load.append(thumbnail(patterns[k], rows, columns));
    load.addEventListener('click', () => { lab.run = null; setDrawing(patterns[k], patterns[k].some((v) => v !== 1 && v !== -1) ? patterns[k] : null); });
    const rename = document.createElement('input');
    rename.value = name;
    rename.size = 6;
    rename.setAttribute('aria-label', `Name of pattern ${k + 1}`);
    rename.addEventListener('change', () => rewriteMemory((list) => { list[k].name = freshName(rename.value, names.filter((_, j) => j !== k)); }));
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.textContent = 'Remove';
    remove.className = 'remove';
    remove.setAttribute('aria-label', `Remove ${name}`);
    remove.addEventListener('click', () => rewriteMemory((list) => list.splice(k, 1)));
    item.append(load, rename, remove);
    return item;
  }));
  const start = $('start'), chosen = start.value;
  start.replaceChildren(new Option('the drawing', 'drawing'), ...names.map((name) => new Option(name, name)));
  start.value = names.includes(chosen) ? chosen : 'drawing';
}

// Renaming and removing rewrite the file from the patterns as the program read them, images as
// images (their grays kept), blocks as blocks.
function rewriteMemory(edit) {
  const list = lab.memory.names.map((name, k) => ({ name, cells: lab.memory.patterns[k] }));
  edit(list);
  setMemoryText(rewrittenText(memoryFileText(), list, lab.memory.columns));
}

$('store').addEventListener('click', () => {
  const name = freshName($('store-name').value, lab.memory.names);
  const cells = lab.run ? shownState() : lab.grays || lab.drawing;  // an opened image's grays, for a memory of images
  $('store-name').value = '';
  setMemoryText(withPattern(lab.memory.patterns.length ? memoryFileText() : '', name, cells, lab.columns));
});

for (const name of Object.keys(EXAMPLES)) $('example').append(new Option(name, name));
$('load-example').addEventListener('click', () => { lab.run = null; setMemoryText(EXAMPLES[$('example').value]); });
$('random-memory').addEventListener('click', () => {
  const count = Math.max(1, Number($('random-count').value) || 1), n = lab.rows * lab.columns;
  const list = Array.from({ length: count }, (_, k) => ({ name: String(k + 1), cells: Array.from({ length: n }, () => (Math.random() < 0.5 ? 1 : -1)) }));
  lab.run = null;
  setMemoryText(memoryText(list, lab.columns));
});

async function openText(file) { if (file) setMemoryText(await file.text()); }
$('open-file').addEventListener('change', () => openText($('open-file').files[0]));
$('patterns').addEventListener('dragover', (event) => event.preventDefault());
$('patterns').addEventListener('drop', (event) => { event.preventDefault(); openText(event.dataTransfer.files[0]); });

// ---- settings, the run and its animation -------------------------------------------------------

function settings() {
  return {
    rule: $('rule').value, degree: Number($('degree').value), update: $('update').value, seed: Number($('seed').value),
    tie: $('tie').value, states: $('states').value, maxSteps: Number($('max-steps').value), beta: betaValue(),
  };
}

function files() {
  const start = lab.grays && $('rule').value === 'modern' ? imageText('drawing', lab.grays, lab.columns, 255)
    : blockText('drawing', lab.drawing, lab.columns);
  return { 'memory.cells': memoryFileText(), 'start.cells': start };
}

function shownState() { return lab.run.states[lab.step]; }

// Cells to flip: a whole number as it is, a fraction below 1 of the grid's cells.
function flipCount() {
  const value = Math.max(0, Number($('flips').value) || 0);
  return value < 1 ? Math.round(value * lab.rows * lab.columns) : Math.floor(value);
}

function describeEnd(json) {
  if (json.rule === 'modern') return describeModernEnd(json);
  const steps = `${json.steps} ${json.steps === 1 ? 'step' : 'steps'}`;
  const turns = json.cycle === 2 ? 'its two states alternating' : `its ${json.cycle} states coming round in turn`;
  const how = json.end === 'cycle' ? `A cycle of length ${json.cycle}, ${turns}, found after ${steps}`
    : json.end === 'fixed point' ? `A fixed point after ${steps}` : `The step limit, after ${steps}`;
  const what = json.match ? `the stored pattern ${json.match.name}${json.match.reversed ? ' reversed' : ''}`
    : json.mixture ? `a mixture of ${json.mixture.join(', ')}` : 'a spurious state';
  return `${how}: ${what}.`;
}

function runNow() {
  const begun = performance.now();
  stopAnimation();
  const args = recallArguments(settings(), $('start').value, flipCount());
  $('command').textContent = commandLine(args);
  const result = runHopfield(args, files());
  if (result.status !== 0) {
    lab.run = null;
    $('end').textContent = result.stderr.trim();
    showAttention(null, 0);
    return;
  }
  lab.run = result.json;
  $('end').textContent = describeEnd(lab.run);
  $('energy').dataset.values = JSON.stringify(lab.run.energy);
  linePlot($('energy').querySelector('svg'), [{ label: 'E', points: lab.run.energy.map((e, t) => [t, e]) }], { xLabel: 'step' });
  linePlot($('overlaps').querySelector('svg'),
    lab.run.names.map((name, k) => ({ label: name, points: lab.run.overlaps.map((o, t) => [t, o[k]]) })).slice(0, 8),
    { xLabel: 'step', yRange: [-1, 1] });
  showStep(lab.run.states.length - 1);
  performance.measure('run-to-drawn', { start: begun });  // for bench/page.js
  setTimeout(() => showWeights(false), 0);
}
$('run').addEventListener('click', runNow);

function showStep(step) {
  const begun = performance.now();
  lab.step = Math.max(0, Math.min(lab.run.states.length - 1, step));
  showCells(shownState());
  $('step-label').textContent = `step ${lab.step} of ${lab.run.states.length - 1}, energy ${format(lab.run.energy[lab.step])}`;
  showAttention(lab.run, lab.step);
  performance.measure('step-drawn', { start: begun });
}

function stopAnimation() {
  cancelAnimationFrame(lab.timer);
  lab.timer = null;
  $('play').textContent = 'Play';
}
$('play').addEventListener('click', () => {
  if (!lab.run) runNow();
  if (!lab.run || lab.timer) { stopAnimation(); return; }
  $('play').textContent = 'Pause';
  let last = performance.now();
  showStep(0);
  const frame = (now) => {
    if (now - last >= 1000 / Number($('speed').value)) {
      last = now;
      if (lab.step >= lab.run.states.length - 1) { stopAnimation(); return; }
      showStep(lab.step + 1);
    }
    lab.timer = requestAnimationFrame(frame);
  };
  lab.timer = requestAnimationFrame(frame);
});
$('back').addEventListener('click', () => { if (lab.run) { stopAnimation(); showStep(lab.step - 1); } });
$('forward').addEventListener('click', () => { if (lab.run) { stopAnimation(); showStep(lab.step + 1); } });
$('copy-command').addEventListener('click', () => navigator.clipboard?.writeText($('command').textContent));

// ---- weights, the map, capacity ----------------------------------------------------------------

// After each run for memories of up to 256 neurons; a larger matrix (up to a million weights) only
// when asked for, so that a run never waits for it.
function showWeights(asked) {
  const s = settings(), n = lab.rows * lab.columns;
  $('weights-show').hidden = n <= 256;
  $('weight-frames').hidden = true;  // until there are weights to draw in them
  if (s.rule === 'dense' || s.rule === 'exp' || s.rule === 'modern') {
    $('weights-show').hidden = true;
    $('weights-note').textContent = `The ${s.rule} rule has no weight matrix: it works on the patterns themselves.`;
    return;
  }
  if (n > 256 && !asked) {
    $('weights-note').textContent = `${n} by ${n} weights: press Show the weights to draw them.`;
    return;
  }
  const result = runHopfield(['weights', '--patterns', 'memory.cells', '--rule', s.rule, '--json'], files());
  if (result.status !== 0) { $('weights-note').textContent = result.stderr.trim(); return; }
  const weights = result.json.weights;
  $('weights-note').textContent = `${n} by ${n} weights of the ${s.rule} rule: red above 0, blue below, white 0.`;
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
$('neuron').addEventListener('change', () => showWeights(true));
$('weights-show').addEventListener('click', () => showWeights(true));

// A map of up to 2^16 starts is quick and drawn at once; a larger one runs in a worker.
let mapRun = 0;
$('map-run').addEventListener('click', async () => {
  const begun = performance.now(), run = ++mapRun;
  const s = settings(), n = lab.rows * lab.columns;
  if (n > 20) { $('map-note').textContent = `The map runs from all 2^N states; here it takes memories of up to 20 neurons, and this one has ${n}.`; return; }
  const args = ['map', '--patterns', 'memory.cells', ...settingOptions(s), '--json'];
  let result;
  if (n <= 16) {
    result = runHopfield(args, files());
  } else {
    $('map-note').textContent = `Running from all ${2 ** n} states…`;
    result = await runHopfieldInWorker(args, files());
    if (run !== mapRun) return;  // a newer map was asked for meanwhile
  }
  if (result.status !== 0) { $('map-note').textContent = result.stderr.trim(); $('map').replaceChildren(); return; }
  const { ends, starts } = result.json;
  $('map-note').textContent = `${starts} start states reach ${ends.length} ends. The command: ${commandLine(args.slice(0, -1))}`;
  $('map').replaceChildren(...ends.map((end) => {
    const item = document.createElement('li');
    const kind = end.match ? (end.match.reversed ? `${end.match.name} reversed` : `stored ${end.match.name}`)
      : end.mixture ? `mixture of ${end.mixture.join(', ')}` : 'spurious';
    const bar = document.createElement('span');
    bar.className = 'basin';
    bar.style.width = `${Math.max(1, (100 * end.basin) / starts)}%`;
    const label = document.createElement('span');
    label.textContent = `${end.basin} (${((100 * end.basin) / starts).toFixed(1)}%) ${end.end === 'cycle' ? `cycle of ${end.cycle}` : end.end}: ${kind}`;
    const show = document.createElement('button');
    show.type = 'button';
    show.textContent = 'A start that ends here';
    show.addEventListener('click', () => { lab.run = null; setDrawing(end.example); });
    item.append(thumbnail(end.state, lab.rows, lab.columns, 32), bar, label, show);
    return item;
  }));
  performance.measure('map-drawn', { start: begun });
});

// One run per pattern count, in the workers, so that the page answers meanwhile; the plot grows as
// the counts come back (in whatever order), and is done when all have.
let capacityRun = 0;
$('capacity-run').addEventListener('click', () => {
  const s = settings();
  const neurons = String(Math.max(1, Number($('capacity-neurons').value) || 1));
  const [from, to, step = 1] = $('capacity-count').value.split(':').map(Number);
  const rules = [...document.querySelectorAll('[name=capacity-rule]:checked')].map((box) => box.value);
  const options = (rule, count) => ['capacity', '--neurons', neurons, '--count', count, '--trials', $('capacity-trials').value,
    '--noise', $('capacity-noise').value, ...settingOptions({ ...s, rule }), '--json'];
  $('capacity-command').textContent = commandLine(options(rules[0] || 'hebb', $('capacity-count').value));
  const jobs = [], rows = Object.fromEntries(rules.map((rule) => [rule, []]));
  if (!(from >= 1 && to >= from && step >= 1)) {
    const check = runHopfield(options(rules[0] || 'hebb', $('capacity-count').value), {});
    $('capacity-progress').textContent = check.stderr.trim();
    return;
  }
  for (const rule of rules) for (let count = from; count <= to; count += step) jobs.push([rule, count]);
  // The largest counts take longest: they go first, so that the workers finish together.
  jobs.sort((a, b) => b[1] - a[1]);
  let reference = null, left = jobs.length, failed = false;
  const begun = performance.now(), run = ++capacityRun;
  const done = () => {
    performance.measure('capacity-done', { start: begun });
    $('capacity-progress').textContent = 'Done.';
    $('capacity').dataset.rows = JSON.stringify(rows[rules[0]] || []);
    $('capacity').dataset.rules = JSON.stringify(rows);
  };
  const arrived = (rule, count, result) => {
    if (run !== capacityRun || failed) return;  // a newer experiment was started, or this one failed
    if (result.status !== 0) { failed = true; $('capacity-progress').textContent = result.stderr.trim(); return; }
    rows[rule].push(...result.json.rows);
    rows[rule].sort((a, b) => a.patterns - b.patterns);
    reference = result.json.reference;
    left--;
    $('capacity-progress').textContent = `${rule}: ${count} patterns done (${jobs.length - left} of ${jobs.length})`;
    linePlot($('capacity').querySelector('svg'), rules.flatMap((r) => [
      { label: `${r} recalled`, points: rows[r].map((row) => [row.load, row.recalled]), dash: '' },
      { label: `${r} overlap`, points: rows[r].map((row) => [row.load, row.overlap]), dash: '5 3' },
    ]).filter((line) => line.points.length), {
      xLabel: 'load P/N', yRange: [0, 1],
      marks: [{ x: reference.classic, label: '0.138' }, { x: reference.half_ln, label: '1/(2 ln N)' }, { x: reference.quarter_ln, label: '1/(4 ln N)' }],
    });
    if (left === 0) done();
  };
  $('capacity').dataset.rows = '[]';
  if (jobs.length === 0) { done(); return; }
  for (const [rule, count] of jobs) runHopfieldInWorker(options(rule, `${count}:${count}`), {}).then((result) => arrived(rule, count, result));
});

// ---- downloads, the address, the start ---------------------------------------------------------

function link(anchor, text) {
  if (anchor.href.startsWith('blob:')) URL.revokeObjectURL(anchor.href);
  anchor.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
}

function snapshot() {
  return { patterns: memoryFileText(), ...settings(), start: $('start').value, flips: Number($('flips').value) || 0, rows: lab.rows, columns: lab.columns };
}

// Whatever changed: the two files to download, and the address.
function changed() {
  const current = files();
  link($('download-memory'), current['memory.cells']);
  link($('download-start'), current['start.cells']);
  history.replaceState(null, '', stateToHash(snapshot()));
}
// A new setting runs the memory again from the same start.
for (const id of ['rule', 'degree', 'update', 'seed', 'tie', 'states', 'max-steps', 'start', 'flips', 'beta']) {
  $(id).addEventListener('change', () => {
    changed();
    if (lab.memory.names.length) runNow();
  });
}

function apply(state) {
  buildGrid(state.rows || 7, state.columns || 7);
  for (const [id, key] of [['rule', 'rule'], ['degree', 'degree'], ['update', 'update'], ['seed', 'seed'], ['tie', 'tie'],
                           ['states', 'states'], ['max-steps', 'maxSteps'], ['flips', 'flips']]) {
    if (state[key] !== undefined) $(id).value = state[key];
  }
  if (state.beta !== undefined) setBeta(state.beta);
  showRuleControls();
  setMemoryText(state.patterns);
  if (state.start && lab.memory.names.includes(state.start)) $('start').value = state.start;
  if (lab.memory.names.length) runNow();  // from the start the address names
}

// The lab the address holds, or the default lab with a message when it holds a broken one.
function openAddress() {
  const defaults = { patterns: EXAMPLES.letters, rows: 7, columns: 7, start: 'A', flips: 8, rule: 'pinv' };
  let state = defaults;
  $('message').textContent = '';
  try {
    state = stateFromHash(location.hash) || defaults;
  } catch (error) {
    $('message').textContent = `This link's lab could not be read (${error.message}); here is the default lab.`;
  }
  apply(state);
  if (lab.memory.names.length === 0 && state !== defaults) {
    $('message').textContent = "This link's memory could not be read; here is the default lab.";
    apply(defaults);
  }
}

function start() {
  openAddress();
  document.body.dataset.ready = 'true';
  performance.mark('first-memory');
}
start();
// A link followed within the page (the tour's Try it, or an address edited by hand) opens its lab;
// the lab's own changes replace the address without this event.
window.addEventListener('hashchange', openAddress);
