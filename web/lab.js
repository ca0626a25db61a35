// The lab's controls: the drawing, the memory, the settings, a run and its animation, the
// weights, the map and the capacity experiment. Every result comes from runHopfield (lab-run.js).
'use strict';

const $ = (id) => document.getElementById(id);
const lab = {
  rows: 7, columns: 7,
  drawing: new Array(49).fill(0),  // 1 on, 0 off, in row order
  memory: { names: [], patterns: [], rows: 0, columns: 0 },  // as the program read it
  run: null, step: 0, timer: null,
  pinned: new Set(),  // the neurons a run holds at their start values (--clamp clamp.cells)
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
  lab.pinned = new Set();
  showPins();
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
// Pins: in pin mode a click holds or frees a cell instead of drawing it.
function showPins() {
  for (const cell of $('grid').children) cell.classList.toggle('pinned', lab.pinned.has(Number(cell.dataset.neuron)));
  $('pinned-count').textContent = lab.pinned.size ? `(${lab.pinned.size} pinned)` : '';
}
function togglePin(cell) {
  const k = Number(cell.dataset.neuron);
  if (lab.pinned.has(k)) lab.pinned.delete(k);
  else lab.pinned.add(k);
  showPins();
  changed();
  if (lab.memory.names.length) runNow();
}

$('grid').addEventListener('pointerdown', (event) => {
  const cell = event.target.closest('[data-neuron]');
  if (!cell) return;
  event.preventDefault();
  if ($('pin').checked) { togglePin(cell); return; }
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
$('grid').addEventListener('click', (event) => {  // Enter
  if (event.detail !== 0) return;
  if ($('pin').checked) togglePin(event.target);
  else toggleCell(event.target);
});
$('grid').addEventListener('keydown', (event) => {
  const cell = event.target.closest('[data-neuron]');
  if (!cell) return;
  const k = Number(cell.dataset.neuron), moves = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -lab.columns, ArrowDown: lab.columns };
  if (event.key === ' ') {
    event.preventDefault();
    if ($('pin').checked) togglePin(cell);
    else toggleCell(cell);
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
  let fault = result.status === 0 ? '' : result.stderr.trim();
  // The grid holds what its Rows and Columns can be set to; a larger memory runs at a terminal.
  if (!fault && (result.json.rows > 32 || result.json.columns > 32)) {
    fault = `the lab's grid holds at most 32 x 32 cells, and these patterns are ${result.json.rows} x ${result.json.columns}; ` +
      'hopfield at a terminal runs them';
  }
  $('patterns-error').textContent = fault;
  if (!fault) {
    const { names, patterns, rows, columns } = result.json;
    lab.memory = { names, patterns, rows, columns };
    if (rows !== lab.rows || columns !== lab.columns) buildGrid(rows, columns);
  } else {
    lab.memory = { names: [], patterns: [], rows: 0, columns: 0 };
  }
  showStored();
  showWhatApplies();
  changed();
  if (lab.memory.names.length) runNow();
}
$('patterns').addEventListener('input', readMemory);

// What applies to this memory, said before a button is pressed: the map runs from all 2^N states,
// for up to 20 neurons; the Example menu names the example that is loaded, and no example where
// the memory is another (drawn, made at random, opened, or a tour step's own).
const MOST_MAPPED = 20;
function showWhatApplies() {
  const n = lab.memory.rows * lab.memory.columns;
  const tooLarge = `The map runs from all 2^N states, for memories of up to ${MOST_MAPPED} neurons; this one has ${n}.`;
  $('map-run').disabled = n === 0 || n > MOST_MAPPED;
  if (n > MOST_MAPPED) $('map-note').textContent = tooLarge;
  else if ($('map-note').textContent.startsWith('The map runs from all')) $('map-note').textContent = '';
  const text = $('patterns').value.trim();
  $('example').value = Object.keys(EXAMPLES).find((name) => EXAMPLES[name].trim() === text) || '';
}

function showStored() {
  const { names, patterns, rows, columns } = lab.memory;
  $('stored').replaceChildren(...names.map((name, k) => {
    const item = document.createElement('li');
    const load = document.createElement('button');
    load.type = 'button';
    load.setAttribute('aria-label', `Load ${name} into the drawing`);
    // A few patterns are drawn larger: a letter on a background of its own is read at 72 pixels, not 48.
    load.append(thumbnail(patterns[k], rows, columns, names.length <= 6 ? 72 : 48));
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
  // The classic spurious state too: the mixture of the first three patterns, sign(a + b + c).
  const start = $('start'), chosen = start.value, mixture = names.length >= 3 ? names.slice(0, 3).join('+') : null;
  start.replaceChildren(new Option('the drawing', 'drawing'), ...names.map((name) => new Option(name, name)),
    ...(mixture ? [new Option(`the mixture ${mixture}`, mixture)] : []));
  start.value = chosen === mixture || names.includes(chosen) ? chosen : 'drawing';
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

$('example').append(Object.assign(new Option('another memory', ''), { disabled: true }));
for (const name of Object.keys(EXAMPLES)) $('example').append(new Option(name, name));
$('load-example').addEventListener('click', () => {
  if (!EXAMPLES[$('example').value]) return;
  lab.run = null;
  setMemoryText(EXAMPLES[$('example').value]);
});
$('random-memory').addEventListener('click', () => {
  const count = Math.max(1, Number($('random-count').value) || 1), n = lab.rows * lab.columns;
  const a = activityValue();
  const list = Array.from({ length: count }, (_, k) => ({ name: String(k + 1), cells: Array.from({ length: n }, () => (Math.random() < a ? 1 : -1)) }));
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
    temperature: temperatureValue(), sequence: sequenceValue(), delay: delayValue(), threshold: thresholdValue(),
    activity: activityValue(), margin: Math.max(0, Number($('margin').value) || 0),
    clip: $('clip').checked, connections: Math.min(1, Math.max(0.05, Number($('connections').value) || 1)), dilution: $('dilution').value,
  };
}

// Pinned cells go to the run as a pattern file of their own, for every rule but the modern one.
function pinsApply() { return lab.pinned.size > 0 && $('rule').value !== 'modern'; }

function files() {
  const start = lab.grays && $('rule').value === 'modern' ? imageText('drawing', lab.grays, lab.columns, 255)
    : blockText('drawing', lab.drawing, lab.columns);
  const clamp = pinsApply() ? { 'clamp.cells': blockText('clamp', lab.drawing.map((_, k) => (lab.pinned.has(k) ? 1 : 0)), lab.columns) } : {};
  return { 'memory.cells': memoryFileText(), 'start.cells': start, ...clamp };
}

function shownState() { return lab.run.states[lab.step]; }

// Cells to flip: a whole number as it is, a fraction below 1 of the grid's cells.
function flipCount() {
  const value = Math.max(0, Number($('flips').value) || 0);
  return value < 1 ? Math.round(value * lab.rows * lab.columns) : Math.floor(value);
}

function describeEnd(json) {
  if (json.rule === 'modern') return describeModernEnd(json);
  if (json.temperature) return describeNoisyEnd(json);
  const steps = `${json.steps} ${json.steps === 1 ? 'step' : 'steps'}`;
  const turns = json.cycle === 2 ? 'its two states alternating' : `its ${json.cycle} states coming round in turn`;
  const how = json.end === 'cycle' ? `A cycle of length ${json.cycle}, ${turns}, found after ${steps}`
    : json.end === 'fixed point' ? `A fixed point after ${steps}` : `The step limit, after ${steps}`;
  const what = (json.end === 'cycle' && playedInTurn(json)) || (json.match ? `the stored pattern ${json.match.name}${json.match.reversed ? ' reversed' : ''}`
    : json.mixture ? `a mixture of ${json.mixture.join(', ')}` : 'a spurious state');
  return `${how}: ${what}.${learningNote(json)}`;
}

// The perceptron's learning, said beside every end: rows that never reached the margin are the
// reason a stored pattern may not be a fixed point.
function learningNote(json) {
  if (json.rows_short === undefined) return '';
  const epochs = (k) => `${k} ${k === 1 ? 'epoch' : 'epochs'}`;
  if (json.rows_short.length === 0) return ` Learned in ${epochs(json.epochs)}: every pattern passes the margin ${json.margin} at every neuron.`;
  return ` ${json.rows_short.length} of ${json.neurons} rows did not reach the margin ${json.margin} in ${epochs(json.max_epochs)}.`;
}

// Every pattern's overlap, step by step: the four that come nearest to ±1 in colour and named, the
// rest in grey behind them, unnamed (ten end labels in a pile read as none).
function overlapSeries(run) {
  const reach = run.names.map((_, k) => greatest(run.overlaps.map((o) => Math.abs(o[k]))));
  const named = reach.map((r, k) => [r, k]).sort((a, b) => b[0] - a[0]).slice(0, 4).map(([, k]) => k).sort((a, b) => a - b);
  const line = (k) => run.overlaps.map((o, t) => [t, o[k]]);
  const grey = run.names.flatMap((_, k) => (named.includes(k) ? [] : [{ label: '', colour: '#c8ccd2', dash: '', points: line(k) }]));
  return grey.concat(named.map((k, rank) => ({ label: run.names[k], colour: PALETTE[rank], dash: DASHES[rank], points: line(k) })));
}

function runNow() {
  const begun = performance.now();
  stopAnimation();
  const args = recallArguments(settings(), $('start').value, flipCount(), pinsApply());
  $('command').textContent = commandLine(args);
  const result = runHopfield(args, files());
  if (result.status !== 0) {
    lab.run = null;
    $('end').textContent = result.stderr.trim();
    showAttention(null, 0);
    return;
  }
  lab.run = result.json;
  $('compare').hidden = true;  // it stood beside the run before this one
  showThreshold(lab.run);
  $('end').textContent = describeEnd(lab.run);
  $('energy').dataset.values = JSON.stringify(lab.run.energy);
  // Asymmetric weights have no energy: each step's is null, and the plot is left out.
  const noEnergy = lab.run.energy.some((e) => e === null);
  $('energy').querySelector('figcaption').textContent = noEnergy ? 'No energy: the weights are asymmetric' : 'Energy at each step';
  $('energy').querySelector('svg').style.display = noEnergy ? 'none' : '';
  // Named in full: "E" would read as the letter E in a memory of letters. A noisy run's energy
  // wobbles by a few parts in a thousand about its level: on a scale from 0 it reads as the small
  // flicker it is, where a scale of the wobble alone would draw it as spikes.
  const energies = lab.run.energy.filter((e) => e !== null);
  const fromZero = lab.run.temperature > 0 && energies.length
    ? [Math.min(0, least(energies)), Math.max(0, greatest(energies))] : undefined;
  linePlot($('energy').querySelector('svg'), [{ label: 'energy', points: lab.run.energy.flatMap((e, t) => (e === null ? [] : [[t, e]])) }],
    { xLabel: 'step', yRange: fromZero });
  $('overlaps').querySelector('figcaption').textContent = 'Overlap with each stored pattern' +
    (lab.run.temperature > 0 ? `, at temperature ${lab.run.temperature}` : '');
  linePlot($('overlaps').querySelector('svg'), overlapSeries(lab.run), { xLabel: 'step', yRange: [-1, 1] });
  showStartAndEnd(lab.run);
  showCycle(lab.run, noEnergy);
  showStep(lab.run.states.length - 1);
  performance.measure('run-to-drawn', { start: begun });  // for bench/page.js
  setTimeout(() => showWeights(false), 0);
  if (lab.run.temperature || moves(settings())) $('play').click();  // a noisy run flickers, a sequence plays: both are watched
}
$('run').addEventListener('click', runNow);

// The run's start beside its end, so that a run shown at its end still shows where it began.
function showStartAndEnd(run) {
  const last = run.states.length - 1;
  $('start-and-end').hidden = last === 0 || run.rule === 'modern';
  if ($('start-and-end').hidden) return;
  $('start-and-end').querySelector('ol').replaceChildren(...[[0, 'start'], [last, 'end']].map(([t, what]) => {
    const item = document.createElement('li');
    const label = document.createElement('span');
    label.textContent = `${what}, step ${t}`;
    item.append(thumbnail(run.states[t], run.rows, run.columns, 40), label);
    return item;
  }));
}

// A run that ends in a cycle: the cycle's states side by side, each with its step and energy, and
// the energy of its last steps on a scale of their own, where a rise of a few parts in a hundred
// (sync updates can raise the energy) would be lost on the scale of the whole fall.
function showCycle(run, noEnergy) {
  const cycle = run.end === 'cycle' && run.rule !== 'modern' ? run.cycle : 0, last = run.states.length - 1;
  $('cycle-states').hidden = cycle === 0;
  $('energy-cycle').hidden = cycle === 0 || noEnergy;
  if (cycle === 0) return;
  const steps = Array.from({ length: cycle }, (_, k) => last - cycle + 1 + k);
  $('cycle-states').querySelector('ol').replaceChildren(...steps.map((t) => {
    const item = document.createElement('li');
    const label = document.createElement('span');
    label.textContent = `step ${t}` + (run.energy[t] === null ? '' : `, energy ${format(run.energy[t])}`);
    item.append(thumbnail(run.states[t], run.rows, run.columns, 40), label);
    return item;
  }));
  if (noEnergy) return;
  const from = Math.max(0, last - cycle);  // the state the cycle came back to, and one round of it
  linePlot($('energy-cycle').querySelector('svg'), [{ label: 'energy', points: run.energy.slice(from).map((e, k) => [from + k, e]) }],
    { xLabel: 'step' });
}

function showStep(step) {
  const begun = performance.now();
  lab.step = Math.max(0, Math.min(lab.run.states.length - 1, step));
  showCells(shownState());
  const energy = lab.run.energy[lab.step];
  $('step-label').textContent = `step ${lab.step} of ${lab.run.states.length - 1}` + (energy === null ? '' : `, energy ${format(energy)}`);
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

// ---- downloads, the address, the start ---------------------------------------------------------

function link(anchor, text) {
  if (anchor.href.startsWith('blob:')) URL.revokeObjectURL(anchor.href);
  anchor.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
}

function snapshot() {
  return { patterns: memoryFileText(), ...settings(), start: $('start').value, flips: Number($('flips').value) || 0, rows: lab.rows, columns: lab.columns,
    pins: [...lab.pinned].sort((a, b) => a - b) };
}

// Whatever changed: the two files to download, and the address.
function changed() {
  const current = files();
  link($('download-memory'), current['memory.cells']);
  link($('download-start'), current['start.cells']);
  $('clamp-file').hidden = !current['clamp.cells'];
  if (current['clamp.cells']) link($('download-clamp'), current['clamp.cells']);
  history.replaceState(null, '', stateToHash(snapshot()));
}
// A new setting runs the memory again from the same start.
for (const id of ['rule', 'degree', 'update', 'seed', 'tie', 'states', 'max-steps', 'start', 'flips', 'beta', 'temperature', 'sequence', 'delay',
                  'threshold', 'activity', 'margin', 'clip', 'connections', 'dilution']) {
  $(id).addEventListener('change', () => {
    changed();
    if (lab.memory.names.length) runNow();
  });
}

function apply(state) {
  buildGrid(state.rows || 7, state.columns || 7);
  for (const [id, key] of [['rule', 'rule'], ['degree', 'degree'], ['update', 'update'], ['seed', 'seed'], ['tie', 'tie'],
                           ['states', 'states'], ['max-steps', 'maxSteps'], ['flips', 'flips'], ['delay', 'delay'], ['activity', 'activity'],
                           ['margin', 'margin'], ['connections', 'connections'], ['dilution', 'dilution']]) {
    if (state[key] !== undefined) $(id).value = state[key];
  }
  if (state.beta !== undefined) setBeta(state.beta);
  setTemperature(state.temperature || 0);
  $('sequence').value = String(state.sequence || 0);
  setThreshold(state.threshold);
  $('clip').checked = Boolean(state.clip);
  showRuleControls();
  showSequenceControls();
  setMemoryText(state.patterns);
  lab.pinned = new Set(state.pins || []);
  showPins();
  if (state.start && [...$('start').options].some((option) => option.value === state.start)) $('start').value = state.start;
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
