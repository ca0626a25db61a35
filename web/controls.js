// The controls: choosing a program, setting the test pattern (cells, presets, the console line),
// choosing a neuron to explain, copying the transcript. Every change runs the program anew on
// the test pattern and redraws the page from what it printed.
'use strict';

const PROGRAMS = { recall8: createRecall8, recall16: createRecall16, signrecall: createSignrecall };
const byId = (id) => document.getElementById(id);
const state = { program: null, test: [], run: null, neuron: 0 };

// signrecall's cells as its 3 by 3 grid; 16 neurons as two lines of 8, to keep the cells large.
const columns = () => (state.program === 'signrecall' ? 3 : Math.min(8, state.test.length));
const onOff = (values) => values.map((value) => (value > 0 ? 1 : 0));

// Runs the program on the text, as typed in a console, and draws the run. `since` is the time
// of the user's action, for the benchmark's measure of how soon the transcript follows.
function runText(text, since) {
  const run = runOnText(PROGRAMS[state.program], text);
  byId('transcript').textContent = run.stdout;
  if (!performance.getEntriesByName('first-transcript').length) performance.mark('first-transcript');
  if (since !== undefined) performance.measure('input-to-transcript', { start: since, end: performance.now() });
  state.run = { ...run, ...readRun(run.stdout) };
  state.test = run.testPattern;
  byId('input-note').textContent = run.stderr.trim();
  drawRun();
}

// The test pattern as cells, handed to the program as a console line.
function runPattern(values, since) {
  byId('input').value = values.join(' ');
  runText(values.join(' ') + '\n', since);
}

function drawRun() {
  const run = state.run;
  drawCells(byId('test-pattern'), state.test, columns(), true);
  drawWeights(byId('weights'), run.weights, byId('weight-info'));
  drawCells(byId('recalled'), run.recalled, columns(), false);
  drawNet(byId('net'), run.net, run.recalled, state.neuron, chooseNeuron);
  byId('match').textContent = describeRecall(run.recalled);
  explain();
}

// Whether the recalled pattern is a stored pattern or the complement of one, and how far it is
// from the test pattern.
function describeRecall(recalled) {
  const same = (a, b) => a.every((value, k) => value === b[k]);
  let found = 'It is neither a stored pattern nor the complement of one.';
  for (const { name, values } of STORED_PATTERNS[state.program]) {
    const stored = onOff(values);
    const called = name === name.toUpperCase() ? name : `the ${name}`;  // PLUS, the stored pattern
    if (same(recalled, stored)) found = `It is ${called}.`;
    else if (same(recalled, stored.map((v) => 1 - v))) found = `It is the complement of ${called}.`;
  }
  const changed = onOff(state.test).filter((value, k) => value !== recalled[k]).length;
  return `${found} It differs from the test pattern in ${changed} cell${changed === 1 ? '' : 's'}.`;
}

function chooseNeuron(neuron) {
  state.neuron = neuron;
  byId('neuron').value = neuron;
  for (const bar of byId('net').children) {
    const chosen = Number(bar.dataset.neuron) === neuron;
    bar.classList.toggle('chosen', chosen);
    bar.setAttribute('aria-pressed', chosen);
  }
  explain();
}

// signrecall turns every 0 of the test pattern into -1 before the pass; the others use it as read.
function explain() {
  const neuron = state.neuron, signs = state.program === 'signrecall';
  const values = signs ? state.test.map((value) => (value === 0 ? -1 : value)) : state.test;
  const steps = explainNetInput(state.run.weights[neuron].map(Number), values);
  drawExplanation(byId('explanation'), byId('explanation-result'), neuron, steps, state.run.net[neuron],
                  signs ? ' (0 enters as -1)' : '');
}

function chooseProgram(program) {
  state.program = program;
  byId('program').value = program;
  document.querySelector('main').dataset.program = program;
  const stored = STORED_PATTERNS[program];
  const first = onOff(stored[0].values);
  first[first.length - 1] ^= 1;  // the first stored pattern with one cell flipped, to be recalled
  state.test = first;
  state.neuron = 0;
  runPattern(first);

  const n = first.length;
  byId('neuron').replaceChildren(...first.map((_, k) => element('option', { value: k }, k)));
  byId('flip-count').max = n;
  const storedView = byId('stored');
  storedView.replaceChildren();
  byId('stored-heading').textContent = stored.length === 1 ? 'Stored pattern' : 'Stored patterns';
  if (program === 'signrecall') {
    for (const [heading, caption] of [['PLUS Pattern Vector:', 'PLUS, 0/1'], ['MINUS Pattern Vector:', 'MINUS, 0/1'],
      ['BiPolarized PLUS Pattern Vector:', 'PLUS, -1/+1'], ['BiPolarized MINUS Pattern Vector:', 'MINUS, -1/+1']])
      drawPattern(storedView, caption, state.run.grids[heading].flat().map(Number), 3);
  } else {
    drawPattern(storedView, 'stored pattern, -1/+1, as the program holds it', stored[0].values, n);
  }
  const presets = [];
  for (const { name, values } of stored) {
    presets.push([name, onOff(values)], [`complement of ${name}`, onOff(values).map((v) => 1 - v)]);
  }
  presets.push(['all 0', first.map(() => 0)]);
  byId('presets').replaceChildren(...presets.map(([name, values]) => {
    const button = element('button', { type: 'button' }, name);
    button.onclick = (event) => runPattern(values, event.timeStamp);
    return button;
  }));
}

// Arrow keys move the focus between the cells of a grid; one cell of it is in the tab order.
function moveWithArrows(container, selector, rowLength) {
  container.addEventListener('keydown', (event) => {
    const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -rowLength(), ArrowDown: rowLength() }[event.key];
    const cells = [...container.querySelectorAll(selector)];
    const at = cells.indexOf(document.activeElement);
    if (step === undefined || at < 0 || !cells[at + step]) return;
    event.preventDefault();
    cells[at].tabIndex = -1;
    cells[at + step].tabIndex = 0;
    cells[at + step].focus();
  });
}

byId('program').onchange = (event) => {
  chooseProgram(event.target.value);
  history.replaceState(null, '', '#' + event.target.value);  // a link to the page opens this program
};
byId('test-pattern').onclick = (event) => {
  const cell = event.target.closest('[data-neuron]');
  if (!cell) return;
  const values = state.test.slice();
  const k = Number(cell.dataset.neuron);
  values[k] = values[k] === 1 ? 0 : 1;
  runPattern(values, event.timeStamp);
};
byId('flip').onclick = (event) => {
  const values = state.test.slice();
  const cells = values.map((_, k) => k);
  const count = Math.min(values.length, Math.max(1, Number(byId('flip-count').value) || 1));
  for (let flipped = 0; flipped < count; flipped++) {  // k different cells, each as likely
    const pick = flipped + Math.floor(Math.random() * (cells.length - flipped));
    [cells[flipped], cells[pick]] = [cells[pick], cells[flipped]];
    values[cells[flipped]] = values[cells[flipped]] === 1 ? 0 : 1;
  }
  runPattern(values, event.timeStamp);
};
byId('recall-again').onclick = (event) => runPattern(state.run.recalled, event.timeStamp);
byId('console').onsubmit = (event) => {
  event.preventDefault();
  runText(byId('input').value + '\n', event.timeStamp);
};
byId('neuron').onchange = (event) => chooseNeuron(Number(event.target.value));
byId('copy').onclick = () => {
  const text = byId('transcript').textContent;
  const done = () => { byId('copy-note').textContent = 'Copied.'; };
  const fallback = () => {
    getSelection().selectAllChildren(byId('transcript'));
    byId('copy-note').textContent = document.execCommand('copy') ? 'Copied.' : 'Selected: press Ctrl+C to copy.';
  };
  if (navigator.clipboard) navigator.clipboard.writeText(text).then(done, fallback);
  else fallback();
};
moveWithArrows(byId('test-pattern'), '[data-neuron]', columns);
moveWithArrows(byId('weights'), 'td', () => state.test.length);

chooseProgram(PROGRAMS[location.hash.slice(1)] ? location.hash.slice(1) : 'recall8');
