// The lab's Boltzmann machine panel: a machine of visible and hidden units learns the chosen data
// in a Web Worker. Its learning curve grows as the command writes it, epoch by epoch (the CSV
// run); the learned machine (the JSON run: the same command, so the same bits) gives each hidden
// unit's receptive field and a film of samples, a Gibbs chain's visible units one sweep apart.
'use strict';

// The data a learner chooses, with the machine that suits each: bars and stripes on a restricted
// machine, the encoder on its groups joined only through the two hidden units.
const BOLTZMANN_DATA = {
  'bars-and-stripes': { hidden: 16, connect: 'restricted', method: 'exact', epochs: 500, rate: 0.5 },
  encoder: { hidden: 2, connect: 'v0-3:h,v4-7:h,h:h', method: 'exact', epochs: 500, rate: 2 },
  memory: { hidden: 8, connect: 'restricted', method: 'cd', epochs: 200, rate: 0.1 },
};
const FILM_FRAMES = 40;

function boltzmannText() {
  const data = $('boltzmann-data').value;
  return data === 'memory' ? memoryFileText() : EXAMPLES[data];
}

// The command's arguments for the panel's settings, without its output format.
function boltzmannArguments() {
  const method = $('boltzmann-method').value;
  return ['boltzmann', '--patterns', 'data.cells', '--hidden', $('boltzmann-hidden').value, '--connect', $('boltzmann-connect').value,
    '--method', method, ...(method === 'cd' ? ['--cd', $('boltzmann-cd').value] : []), '--epochs', $('boltzmann-epochs').value,
    '--rate', $('boltzmann-rate').value, '--seed', String(settings().seed)];
}

// The curve so far, with the optimum and the uniform model as marks where the machine has them.
function drawBoltzmannCurve(points, machine) {
  const series = [{ label: 'log-likelihood', points }];
  const yRange = machine ? [Math.min(machine.uniform, ...points.map((p) => p[1])), Math.max(machine.optimum, ...points.map((p) => p[1]))] : undefined;
  if (machine && points.length) {
    const last = points[points.length - 1][0];
    series.push({ label: `optimum ${format(machine.optimum, 3)}`, points: [[1, machine.optimum], [last, machine.optimum]], colour: FORMULA_GREY, dash: '6 3' });
    series.push({ label: `uniform ${format(machine.uniform, 3)}`, points: [[1, machine.uniform], [last, machine.uniform]], colour: FORMULA_GREY, dash: '2 3' });
  }
  linePlot($('boltzmann-curve').querySelector('svg'), series, { xLabel: 'epoch', yRange });
}

// Each hidden unit's weights from the visible units, on the data's grid: red excites, blue
// inhibits, on one scale for all of them.
function drawReceptiveFields(machine, rows, columns) {
  const box = $('boltzmann-fields').querySelector('.fields');
  box.replaceChildren();
  const v = machine.visible, fields = [];
  for (let j = 0; j < machine.hidden; j++) fields.push(machine.weights.slice(0, v).map((row) => row[v + j]));
  const scale = Math.max(1e-300, ...fields.flat().map(Math.abs));
  fields.forEach((field, j) => {
    const canvas = document.createElement('canvas');
    const cell = Math.max(4, Math.floor(48 / Math.max(rows, columns)));
    canvas.width = columns * cell;
    canvas.height = rows * cell;
    gridCanvas(canvas, field, rows, columns, (w) => weightColour(w, scale));
    const item = document.createElement('li'), name = document.createElement('span');
    name.textContent = `h${j}`;
    item.append(canvas, name);
    box.append(item);
  });
}

// The samples as a film, frame after frame, and how many of them are patterns of the data.
let filmTimer = null;
function playFilm(samples, rows, columns, patterns) {
  clearInterval(filmTimer);
  const screen = $('boltzmann-film').querySelector('.film'), frame = $('boltzmann-film').querySelector('.film-frame');
  const known = new Set(patterns.map((p) => p.join('')));
  const seen = samples.filter((s) => known.has(s.join(''))).length;
  let k = 0;
  const show = () => {
    screen.replaceChildren(thumbnail(samples[k], rows, columns, 96));
    frame.textContent = `sweep ${k + 1} of ${samples.length}${known.has(samples[k].join('')) ? ': a pattern of the data' : ''}` +
      ` — ${seen} of the ${samples.length} samples are patterns of the data`;
    k = (k + 1) % samples.length;
  };
  show();
  filmTimer = setInterval(show, 350);
}

// The data's grid and patterns, 0/1, as the command reads its file.
function boltzmannPatterns(text) {
  const patterns = [];
  let rows = [];
  for (const line of `${text}\n`.split('\n')) {
    if (line.startsWith('!')) continue;
    if (line.trim()) rows.push(line.trim());
    else if (rows.length) { patterns.push(rows); rows = []; }
  }
  const shape = patterns.length ? [patterns[0].length, patterns[0][0].length] : [1, 1];
  return { rows: shape[0], columns: shape[1], cells: patterns.map((p) => [...p.join('')].map((c) => ('O#*X1'.includes(c) ? 1 : 0))) };
}

let boltzmannRun = 0;
function learnBoltzmann() {
  const run = ++boltzmannRun, args = boltzmannArguments(), files = { 'data.cells': boltzmannText() };
  $('boltzmann-command').textContent = commandLine(args);
  const points = [];
  let machine = null, drawn = false;
  $('boltzmann').dataset.done = 'false';
  $('boltzmann-progress').textContent = 'Learning…';
  clearInterval(filmTimer);
  $('boltzmann-fields').querySelector('.fields').replaceChildren();
  $('boltzmann-film').querySelector('.film').replaceChildren();
  $('boltzmann-film').querySelector('.film-frame').textContent = '';
  drawBoltzmannCurve(points, null);
  // One frame draws every line that came since the last: a fast run does not draw each epoch.
  const redraw = () => {
    drawn = false;
    if (run === boltzmannRun) drawBoltzmannCurve(points, machine);
  };
  const epochs = Number($('boltzmann-epochs').value);
  const curve = runHopfieldInWorker([...args, '--csv'], files, (line) => {
    const [epoch, value] = line.split(',');
    if (run !== boltzmannRun || epoch === 'epoch' || value === '') return;
    points.push([Number(epoch), Number(value)]);
    $('boltzmann-progress').textContent = `epoch ${epoch} of ${epochs}: log-likelihood ${format(Number(value), 4)}`;
    if (!drawn) { drawn = true; requestAnimationFrame(redraw); }
  });
  const learned = runHopfieldInWorker([...args, '--samples', String(FILM_FRAMES), '--json'], files);
  Promise.all([curve, learned]).then(([written, result]) => {
    if (run !== boltzmannRun) return;
    if (result.status !== 0) { $('boltzmann-progress').textContent = result.stderr.trim(); return; }
    machine = result.json;
    $('boltzmann-curve').dataset.values = JSON.stringify(points.map((p) => p[1]));
    $('boltzmann-film').dataset.samples = JSON.stringify(machine.samples);
    const { rows, columns, cells } = boltzmannPatterns(files['data.cells']);
    drawBoltzmannCurve(points, machine);
    drawReceptiveFields(machine, rows, columns);
    playFilm(machine.samples, rows, columns, cells);
    const last = machine.log_likelihood[machine.log_likelihood.length - 1];
    $('boltzmann-progress').textContent = last === null
      ? 'Learned. Too many units to sum every state: no log-likelihood to draw (the receptive fields and the samples are the machine\'s).'
      : `Learned: log-likelihood ${format(last, 4)} after ${machine.log_likelihood.length} epochs; the optimum is ${format(machine.optimum, 4)}.`;
    $('boltzmann').dataset.done = written.status === 0 ? 'true' : 'false';
  });
}

// lab.js, which defines $, comes after this script: the handlers are set up with the DOM's own names.
document.getElementById('boltzmann-data').addEventListener('change', () => {
  const preset = BOLTZMANN_DATA[$('boltzmann-data').value];
  for (const key of ['hidden', 'connect', 'method', 'epochs', 'rate']) $(`boltzmann-${key}`).value = preset[key];
});
document.getElementById('boltzmann-run').addEventListener('click', learnBoltzmann);
