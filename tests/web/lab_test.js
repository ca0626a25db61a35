// The lab as a person uses it, in headless chromium: typing a memory, drawing and storing
// patterns, running, sharing a link, the map and the capacity plot. Every result is held to an
// end-to-end case of hopfield (tests/e2e/hopfield/lab_*), whose output the native command gives.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');
const { launch } = require('./chromium.js');
const { openLab, shown } = require('./lab_page.js');

const PAGE_DIR = process.env.PAGE_DIR;
const E2E_DIR = path.join(process.env.E2E_DIR, 'hopfield');
const SCREENSHOT_DIR = process.env.SCREENSHOT_DIR;
const read = (name) => fs.readFileSync(path.join(E2E_DIR, name), 'utf8');
const expected = (name) => JSON.parse(read(`${name}.out`));
const labUrl = pathToFileURL(path.join(PAGE_DIR, 'lab.html')).href;

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const open = (url = labUrl, viewport = undefined) => openLab(browser, url, viewport);
const energy = (page) => page.$eval('#energy', (e) => JSON.parse(e.dataset.values));

async function typeMemory(page, text) {
  await page.$eval('#patterns', (area, value) => {
    area.value = value;
    area.dispatchEvent(new Event('input', { bubbles: true }));
  }, text);
}

async function choose(page, values) {
  for (const [id, value] of Object.entries(values)) {
    await page.$eval(`#${id}`, (element, v) => {
      element.value = v;
      element.dispatchEvent(new Event('change', { bubbles: true }));
    }, String(value));
  }
}

test('a typed memory runs as the command runs: final state, end and energy', async () => {
  const { page, problems } = await open();
  await typeMemory(page, read('lab_letters_storkey.in'));
  assert.equal(await page.$eval('#patterns-error', (e) => e.textContent), '');
  await choose(page, { rule: 'storkey', update: 'async', tie: 'keep', states: 'bipolar', 'max-steps': 100, seed: 1, start: 'A', flips: 8 });
  await page.click('#run');
  const want = expected('lab_letters_storkey');
  assert.equal(await page.$eval('#command', (e) => e.textContent),
    'hopfield recall --patterns memory.cells --start A --flip 8 --rule storkey --update async --tie keep --states bipolar --max-steps 100 --seed 1 --json');
  assert.deepEqual(await shown(page), want.states[want.states.length - 1]);
  assert.deepEqual(await energy(page), want.energy);
  const end = await page.$eval('#end', (e) => e.textContent);
  assert.match(end, want.end === 'fixed point' ? /^A fixed point after/ : /cycle|limit/i);
  assert.match(end, want.match ? new RegExp(`stored pattern ${want.match.name}`) : /spurious|mixture/);
  assert.deepEqual(problems, []);
  await page.close();
});

test('patterns drawn by clicking and stored make the memory the command reads', async () => {
  const { page, problems } = await open();
  await typeMemory(page, '');
  await choose(page, { size: '5x5' });
  const click = async (cells) => {
    await page.click('#clear');
    for (const k of cells) await page.click(`#grid [data-neuron="${k}"]`);
  };
  const memory = read('lab_drawn.in');
  const patterns = memory.split('\n\n').map((block) => [...block.split('\n').slice(1).join('')].flatMap((c, k) => (c === 'O' ? [k] : [])));
  for (const [k, cells] of patterns.entries()) {
    await click(cells);
    await page.type('#store-name', String(k + 1));
    await page.click('#store');
  }
  assert.equal(await page.$eval('#patterns', (e) => e.value), memory);
  assert.equal(await page.$$eval('#stored li', (items) => items.length), 2);
  await choose(page, { rule: 'hebb', update: 'sync', seed: 3, start: '1', flips: 6 });
  await page.click('#run');
  const want = expected('lab_drawn');
  assert.deepEqual(await shown(page), want.states[want.states.length - 1]);
  assert.deepEqual(await energy(page), want.energy);
  assert.deepEqual(problems, []);
  await page.close();
});

test('a memory of images takes a drawn pattern with Store, as one more image, and keeps its grays when renamed', async () => {
  const { page, problems } = await open();
  await page.select('#example', 'handwritten-digits');
  await page.click('#load-example');
  const example = await page.evaluate(() => EXAMPLES['handwritten-digits']);
  const before = await page.evaluate(() => lab.memory.patterns);
  assert.equal(before.length, 50);
  await page.click('#clear');
  for (const k of [0, 9, 18, 27]) await page.click(`#grid [data-neuron="${k}"]`);
  await page.type('#store-name', 'mine');
  await page.click('#store');
  // The program reads the memory with the new pattern: no error, the images as they were, then it.
  assert.equal(await page.$eval('#patterns-error', (e) => e.textContent), '');
  const text = await page.$eval('#patterns', (e) => e.value);
  assert.ok(text.startsWith(example.trimEnd()), 'the file as it was comes first');
  assert.ok(text.endsWith('# Name: mine\nP2 8 8 1\n0 1 1 1 1 1 1 1\n1 0 1 1 1 1 1 1\n1 1 0 1 1 1 1 1\n1 1 1 0 1 1 1 1\n' +
                         '1 1 1 1 1 1 1 1\n'.repeat(4)), text.slice(-200));
  const drawn = Array.from({ length: 64 }, (_, k) => ([0, 9, 18, 27].includes(k) ? 1 : -1));
  assert.deepEqual(await page.evaluate(() => lab.memory.patterns), [...before, drawn]);
  assert.equal((await page.evaluate(() => lab.memory.names)).at(-1), 'mine');
  // Renamed and removed, the images are written back with their own grays.
  await page.$eval('#stored li:first-child input', (input) => { input.value = 'zero'; input.dispatchEvent(new Event('change')); });
  assert.equal(await page.$eval('#patterns-error', (e) => e.textContent), '');
  assert.deepEqual(await page.evaluate(() => lab.memory.patterns), [...before, drawn]);
  await page.click('[aria-label="Remove mine"]');
  assert.deepEqual(await page.evaluate(() => lab.memory.patterns), before);
  assert.deepEqual((await page.evaluate(() => lab.memory.names)).slice(0, 2), ['zero', '0b']);
  assert.deepEqual(problems, []);
  await page.close();
});

test('the keyboard alone draws: arrows move, Space switches a cell', async () => {
  const { page } = await open();
  await page.click('#clear');
  await page.focus('#grid [data-neuron="0"]');
  await page.keyboard.press('Space');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Space');
  const columns = await page.$eval('#columns', (e) => Number(e.value));
  const on = (await shown(page)).flatMap((v, k) => (v > 0 ? [k] : []));
  assert.deepEqual(on, [0, columns + 1]);
  await page.close();
});

test('a link holds the memory and the settings; a malformed one opens the default lab with a message', async () => {
  const { page } = await open();
  await typeMemory(page, read('lab_drawn.in'));
  await choose(page, { rule: 'pinv', update: 'sync', seed: 9, flips: 2, start: '2' });
  const link = page.url();
  await page.close();
  const reopened = await open(link);
  assert.equal(await reopened.page.$eval('#patterns', (e) => e.value), read('lab_drawn.in'));
  for (const [id, value] of Object.entries({ rule: 'pinv', update: 'sync', seed: '9', flips: '2', start: '2' })) {
    assert.equal(await reopened.page.$eval(`#${id}`, (e) => e.value), value, id);
  }
  await reopened.page.close();
  // Past the limits of the controls: each was once a blank page with a RangeError.
  const past = (settings) => '#lab=' + encodeURIComponent(JSON.stringify({ patterns: 'O.\n.O\n', ...settings }));
  const bigGrid = ('O'.repeat(1000) + '\n').repeat(1000);
  for (const broken of ['#lab=%7Bnot-json', '#something-else', '#lab=' + encodeURIComponent('{"patterns":"O.\\n.x\\n"}'),
                        past({ rows: 100000 }), past({ rows: -3 }), past({ maxSteps: 1e6 }), past({ rows: 1000, columns: 1000, patterns: bigGrid }),
                        past({ patterns: bigGrid }), past({ beta: 1e300 }), past({ delay: 0 })]) {
    const { page: other, problems } = await open(labUrl + broken);
    assert.match(await other.$eval('#message', (e) => e.textContent), /could not be read/);
    assert.equal(await other.$eval('#patterns-error', (e) => e.textContent), '');
    assert.ok((await other.$$eval('#stored li', (items) => items.length)) > 0);
    assert.deepEqual(problems, []);
    await other.close();
  }
});

test("a malformed pattern file shows the command's own error, with its line", async () => {
  const { page } = await open();
  await typeMemory(page, '!Name: PLUS\n.O.\nOxO\n.O.\n');
  assert.equal(await page.$eval('#patterns-error', (e) => e.textContent),
    "hopfield: memory.cells:3:2: 'x' is not a cell (off: . - 0, on: O # * X 1)");
  await typeMemory(page, read('lab_drawn.in'));
  assert.equal(await page.$eval('#patterns-error', (e) => e.textContent), '');
  await page.close();
});

test('the map of a small memory lists every end with its basin', async () => {
  const { page, problems } = await open();
  await page.select('#example', 'plus-minus');
  await page.click('#load-example');
  await choose(page, { update: 'async', tie: 'keep', states: 'bipolar', rule: 'hebb' });
  await page.click('#map-run');
  const basins = await page.$$eval('#map li', (items) => items.map((item) => item.textContent));
  assert.equal(basins.length, 4);
  assert.ok(basins.every((text) => text.startsWith('128 (25.0%) fixed point')), basins.join('; '));
  assert.deepEqual(problems, []);
  await page.close();
});

test('what does not apply is disabled and says why: the map past 20 neurons, settings the rule has not, the menu of another memory', async () => {
  const { page, problems } = await open();
  const state = () => page.evaluate(() => ({
    map: document.getElementById('map-run').disabled, note: document.getElementById('map-note').textContent,
    example: document.getElementById('example').value,
    beta: document.getElementById('beta').disabled, threshold: document.getElementById('threshold').disabled,
    faded: [...document.querySelectorAll('.settings label')].filter((l) => getComputedStyle(l).opacity < 1).map((l) => l.className).filter(Boolean),
  }));
  await page.select('#example', 'letters');
  await page.click('#load-example');
  await choose(page, { rule: 'hebb' });
  let now = await state();
  assert.equal(now.map, true);
  assert.equal(now.note, 'The map runs from all 2^N states, for memories of up to 20 neurons; this one has 49.');
  assert.equal(now.example, 'letters');
  assert.deepEqual([now.beta, now.threshold], [true, true]);
  assert.deepEqual(now.faded.sort(), ['beta', 'threshold']);
  await choose(page, { rule: 'modern' });
  now = await state();
  assert.deepEqual([now.beta, now.threshold], [false, true]);
  assert.ok(!now.faded.includes('beta'), now.faded.join(' '));
  await page.select('#example', 'plus-minus');
  await page.click('#load-example');
  now = await state();
  assert.deepEqual([now.map, now.note, now.example], [false, '', 'plus-minus']);
  // A memory typed or changed by hand is no example: the menu says so, and Load leaves it be.
  await typeMemory(page, '!Name: PLUS\n.O.\nOOO\n.O.\n');
  now = await state();
  assert.equal(now.example, '');
  await page.click('#load-example');
  assert.equal(await page.$eval('#patterns', (e) => e.value), '!Name: PLUS\n.O.\nOOO\n.O.\n');
  assert.deepEqual(problems, []);
  await page.close();
});

test("a run that ends in a cycle shows the cycle's states and its energies zoomed; a fixed point shows neither", async () => {
  const { page, problems } = await open();
  await page.select('#example', 'digits');
  await page.click('#load-example');
  await choose(page, { rule: 'hebb', update: 'sync', tie: 'keep', states: 'bipolar', 'max-steps': 100, seed: 3, start: '1', flips: 25 });
  await page.click('#run');
  const shown = () => page.evaluate(() => ({
    states: document.getElementById('cycle-states').hidden ? null
      : [...document.querySelectorAll('#cycle-states li')].map((item) => item.textContent),
    zoom: document.getElementById('energy-cycle').hidden ? null
      : [...document.querySelectorAll('#energy-cycle svg text:not(.tick)')].map((t) => t.textContent).filter((t) => /^-4/.test(t)),
  }));
  let now = await shown();
  assert.deepEqual(now.states, ['step 2, energy -418', 'step 3, energy -434']);
  // The start stands beside the end, whatever the end.
  assert.deepEqual(await page.$$eval('#start-and-end li', (items) => items.map((item) => item.textContent)), ['start, step 0', 'end, step 3']);
  // Its own scale: the cycle's -434 and -418 are the axis' ends, where the whole fall starts at -46.
  assert.deepEqual(now.zoom.sort(), ['-418', '-434']);
  await choose(page, { update: 'async' });
  await page.click('#run');
  now = await shown();
  assert.deepEqual(now, { states: null, zoom: null });
  assert.deepEqual(problems, []);
  await page.close();
});

test('the capacity plot fills in point by point, with the rows the command gives', async () => {
  const { page, problems } = await open();
  await choose(page, { update: 'async', tie: 'keep', states: 'bipolar', 'max-steps': 100, seed: 1,
                       'capacity-neurons': 100, 'capacity-count': '1:30', 'capacity-trials': 20, 'capacity-noise': 0.1 });
  await page.click('#capacity-run');
  await page.waitForFunction(() => document.getElementById('capacity-progress').textContent === 'Done.', { timeout: 60000 });
  const rows = await page.$eval('#capacity', (e) => JSON.parse(e.dataset.rows));
  assert.deepEqual(rows, expected('lab_capacity').rows);
  // The plot draws the fraction recalled, the mean overlap and the stable fraction, and hebb's
  // one-step formula beside them; the axis starts at load 0, and 0.138 is the one mark.
  assert.equal(await page.$$eval('#capacity svg path.series', (paths) => paths.length), 4);
  assert.deepEqual(await page.$$eval('#capacity svg .series-label', (labels) => labels.map((l) => l.textContent).sort()),
    ['hebb overlap', 'hebb recalled', 'hebb stable', 'one-step formula']);
  assert.deepEqual(await page.$$eval('#capacity svg .mark-label', (labels) => labels.map((l) => l.textContent)), ['0.138']);
  const ticks = await page.$$eval('#capacity svg text.tick', (texts) => texts.map((t) => t.textContent));
  assert.ok(ticks.includes('0.1') && ticks.includes('0.2'), ticks.join(' '));
  assert.deepEqual(problems, []);
  await page.close();
});

test('a noisy run: the temperature goes into the command, the run flickers to its limit, the end gives the mean overlaps', async () => {
  const { page, problems } = await open();
  await typeMemory(page, read('lab_temperature.in'));
  await choose(page, { rule: 'hebb', update: 'async', tie: 'keep', states: 'bipolar', 'max-steps': 100, seed: 1, start: 'A', flips: 8 });
  await choose(page, { temperature: 0.3 });
  assert.equal(await page.$eval('#temperature-value', (e) => e.textContent), '0.3');
  await page.click('#run');
  const want = expected('lab_temperature');
  assert.equal(await page.$eval('#command', (e) => e.textContent),
    'hopfield recall --patterns memory.cells --start A --flip 8 --rule hebb --update async --tie keep --states bipolar --max-steps 100 --seed 1 --temperature 0.3 --json');
  assert.deepEqual(await energy(page), want.energy);
  assert.match(await page.$eval('#end', (e) => e.textContent), /never settle.*limit of 100 steps/);
  // It plays from the start: the step shown moves on by itself.
  assert.equal(await page.$eval('#play', (e) => e.textContent), 'Pause');
  await page.waitForFunction(() => !document.getElementById('step-label').textContent.startsWith('step 0 '));
  // The rules without a net input on the scale of 1/N have no temperature.
  await choose(page, { rule: 'modern' });
  assert.equal(await page.$eval('#temperature', (e) => e.disabled), true);
  assert.deepEqual(problems, []);
  await page.close();
});

test('the sequence rule plays the notes example as a film: each letter in turn, no energy, the end naming them', async () => {
  const { page, problems } = await open();
  await choose(page, { example: 'notes' });
  await page.click('#load-example');
  await choose(page, { rule: 'sequence', update: 'sync', tie: 'keep', states: 'bipolar', 'max-steps': 100, seed: 1, start: 'A', flips: 0 });
  await page.click('#run');
  const want = expected('lab_notes_sequence');
  assert.equal(await page.$eval('#command', (e) => e.textContent),
    'hopfield recall --patterns memory.cells --start A --flip 0 --rule sequence --update sync --tie keep --states bipolar --max-steps 100 --seed 1 --json');
  // The run the command gives: A, B, C, D, E and A again, each step's largest overlap the next letter.
  assert.deepEqual(want.overlaps.map((o) => o.indexOf(Math.max(...o))), [0, 1, 2, 3, 4, 0]);
  assert.deepEqual(await energy(page), want.energy);
  assert.ok(want.energy.every((e) => e === null));
  assert.equal(await page.$eval('#energy figcaption', (e) => e.textContent), 'No energy: the weights are asymmetric');
  assert.match(await page.$eval('#end', (e) => e.textContent), /^A cycle of length 5.*: the stored patterns A, B, C, D, E in turn\.$/);
  assert.equal(await page.$$eval('#overlaps svg path.series', (paths) => paths.length), 5);
  // It plays by itself, from step 0, as a film.
  assert.equal(await page.$eval('#play', (e) => e.textContent), 'Pause');
  await page.waitForFunction(() => !document.getElementById('step-label').textContent.startsWith('step 0 '));
  assert.equal(await page.$eval('#sequence', (e) => e.disabled), true);  // held notes are hebb's
  assert.deepEqual(problems, []);
  await page.close();
});

test('held notes: λ and τ go into the command and the link; each letter held, then the next; below 1 it stays', async () => {
  const { page, problems } = await open();
  await choose(page, { example: 'notes' });
  await page.click('#load-example');
  await choose(page, { speed: 20, rule: 'hebb', update: 'async', tie: 'keep', states: 'bipolar', 'max-steps': 100, seed: 1, start: 'A', flips: 0 });
  assert.equal(await page.$eval('#delay', (e) => e.disabled), true);  // no delay without held notes
  await choose(page, { sequence: 2, delay: 2 });
  assert.equal(await page.$eval('#delay', (e) => e.disabled), false);
  const want = expected('lab_notes_held');
  assert.equal(await page.$eval('#command', (e) => e.textContent),
    'hopfield recall --patterns memory.cells --start A --flip 0 --rule hebb --update async --tie keep --states bipolar --max-steps 100 --seed 1 --sequence 2 --delay 2 --json');
  // The film plays to the run's last state.
  await page.waitForFunction(() => document.getElementById('play').textContent === 'Play', { timeout: 20000 });
  assert.deepEqual(await shown(page), want.states[want.states.length - 1]);
  assert.match(await page.$eval('#end', (e) => e.textContent), /^A cycle of length 15.*: the stored patterns A, B, C, D, E in turn\.$/);
  // The weights drawn are hebb's term on the present state; the note names the delayed one.
  await page.waitForFunction(() => document.getElementById('weights-note').textContent.includes('Held notes add a second term'));
  assert.match(await page.$eval('#weights-note', (e) => e.textContent), /λ = 2 times the sequence rule's weights .* on the state τ = 2 steps back\.$/);
  const link = page.url();
  await choose(page, { sequence: 0.5 });
  assert.match(await page.$eval('#end', (e) => e.textContent), /^A fixed point after 1 step: the stored pattern A\.$/);
  await page.close();
  const reopened = await open(link);
  assert.equal(await reopened.page.$eval('#sequence', (e) => e.value), '2');
  assert.equal(await reopened.page.$eval('#delay', (e) => e.value), '2');
  assert.match(await reopened.page.$eval('#command', (e) => e.textContent), / --sequence 2 --delay 2 --json$/);
  assert.deepEqual([...problems, ...reopened.problems], []);
  await reopened.page.close();
});

test("the sequence rule's capacity: sync runs of each cycle, the rows the command gives, the 0.269 mark", async () => {
  const { page, problems } = await open();
  await choose(page, { update: 'async', tie: 'keep', states: 'bipolar', 'max-steps': 100, seed: 1,
                       'capacity-neurons': 100, 'capacity-count': '2:40:2', 'capacity-trials': 10, 'capacity-noise': 0.1 });
  await page.$eval('[name=capacity-rule][value=hebb]', (box) => { box.checked = false; });
  await page.$eval('[name=capacity-rule][value=sequence]', (box) => { box.checked = true; });
  await page.click('#capacity-run');
  await page.waitForFunction(() => document.getElementById('capacity-progress').textContent === 'Done.', { timeout: 60000 });
  assert.equal(await page.$eval('#capacity-command', (e) => e.textContent),
    'hopfield capacity --neurons 100 --count 2:40:2 --trials 10 --noise 0.1 --rule sequence --update sync --tie keep --states bipolar --max-steps 100 --seed 1 --json');
  assert.deepEqual(await page.$eval('#capacity', (e) => JSON.parse(e.dataset.rows)), expected('lab_capacity_sequence').rows);
  assert.ok((await page.$$eval('#capacity svg text', (texts) => texts.map((t) => t.textContent))).includes('0.269 (sequence)'));
  assert.deepEqual(problems, []);
  await page.close();
});

test('the covariance rule: 0/1 states, θ from the run until it is moved, then in the command and the link', async () => {
  const { page, problems } = await open();
  await typeMemory(page, read('lab_covariance.in'));
  await choose(page, { rule: 'covariance', update: 'async', tie: 'keep', 'max-steps': 100, seed: 1, start: 'A', flips: 1 });
  await page.click('#run');
  const want = expected('lab_covariance');
  assert.equal(await page.$eval('#command', (e) => e.textContent),
    'hopfield recall --patterns memory.cells --start A --flip 1 --rule covariance --update async --tie keep --states binary --max-steps 100 --seed 1 --json');
  assert.deepEqual(await shown(page), want.states[want.states.length - 1].map((v) => (v > 0 ? 1 : -1)));
  assert.deepEqual(await energy(page), want.energy);
  assert.equal(await page.$eval('#threshold-value', (e) => e.textContent), `${want.threshold} (1/2 − a)`);
  assert.equal(await page.$eval('#states', (e) => e.disabled), true);
  await choose(page, { threshold: 0.1 });
  const moved = expected('lab_covariance_threshold');
  assert.match(await page.$eval('#command', (e) => e.textContent), / --seed 1 --threshold 0\.1 --json$/);
  assert.deepEqual(await energy(page), moved.energy);
  const link = page.url();
  await page.close();
  const reopened = await open(link);
  assert.equal(await reopened.page.$eval('#threshold-value', (e) => e.textContent), '0.1');
  assert.match(await reopened.page.$eval('#command', (e) => e.textContent), / --threshold 0\.1 --json$/);
  assert.deepEqual([...problems, ...reopened.problems], []);
  await reopened.page.close();
});

test('sparse patterns: random ones of the chosen activity, and their capacity with the covariance rule', async () => {
  const { page, problems } = await open();
  await choose(page, { size: '10x10', activity: 0.1, 'random-count': 5 });
  await page.click('#random-memory');
  const cells = (await page.$eval('#patterns', (e) => e.value)).split('\n').filter((line) => line && !line.startsWith('!')).join('');
  assert.ok(cells.length === 500 && (cells.match(/O/g) || []).length < 125, 'about a tenth of the cells on');
  await choose(page, { update: 'async', tie: 'keep', 'max-steps': 100, seed: 1,
                       'capacity-neurons': 100, 'capacity-count': '10:30:10', 'capacity-trials': 2, 'capacity-noise': 0.1 });
  await page.$eval('[name=capacity-rule][value=hebb]', (box) => { box.checked = false; });
  await page.$eval('[name=capacity-rule][value=covariance]', (box) => { box.checked = true; });
  await page.click('#capacity-run');
  await page.waitForFunction(() => document.getElementById('capacity-progress').textContent === 'Done.', { timeout: 60000 });
  assert.equal(await page.$eval('#capacity-command', (e) => e.textContent),
    'hopfield capacity --neurons 100 --count 10:30:10 --trials 2 --noise 0.1 --rule covariance --update async --tie keep --states binary --max-steps 100 --seed 1 --activity 0.1 --json');
  assert.deepEqual(await page.$eval('#capacity', (e) => JSON.parse(e.dataset.rows)), expected('lab_capacity_covariance').rows);
  // The bits a weight holds: a line of the rows' information, and Gardner's bound named.
  assert.equal(await page.$eval('#capacity-information', (e) => e.hidden), false);
  assert.equal(await page.$$eval('#capacity-information svg path.series', (paths) => paths.length), 2);  // the bits, Gardner's bound
  const bound = expected('lab_capacity_covariance').reference.gardner_bits.toFixed(3);
  assert.match(await page.$eval('#capacity-bound', (e) => e.textContent), new RegExp(`more than ${bound} bits`));
  // Activities compared side by side: a line each, each activity's rows the command's.
  await choose(page, { 'capacity-activities': '0.1, 0.2', 'capacity-count': '10:20:10' });
  await page.click('#capacity-run');
  await page.waitForFunction(() => document.getElementById('capacity-progress').textContent === 'Done.', { timeout: 60000 });
  const both = await page.$eval('#capacity', (e) => JSON.parse(e.dataset.rules));
  assert.deepEqual(Object.keys(both), ['a=0.1', 'a=0.2']);
  assert.deepEqual(both['a=0.1'], expected('lab_capacity_covariance').rows.slice(0, 2));
  assert.deepEqual(both['a=0.2'], expected('lab_capacity_covariance_02').rows);
  // Recalled, overlap and stable for each activity; no formula (hebb's alone) and no 0.138 mark.
  assert.equal(await page.$$eval('#capacity svg path.series', (paths) => paths.length), 6);
  assert.ok(!(await page.$$eval('#capacity svg .mark-label', (labels) => labels.map((l) => l.textContent))).includes('0.138'));
  assert.equal(await page.$$eval('#capacity-information svg path.series', (paths) => paths.length), 4);
  assert.deepEqual(problems, []);
  await page.close();
});

test('the phase diagram fills in load by load from the workers, with the points the command gives', async () => {
  const { page, problems } = await open();
  await choose(page, { rule: 'hebb', seed: 1, 'phase-neurons': 100, 'phase-load': '0.05:0.15:0.05', 'phase-temperature': '0:1:0.25',
                       'phase-trials': 3, 'phase-sweeps': 20 });
  await page.click('#phase-run');
  await page.waitForFunction(() => document.getElementById('phase-progress').textContent === 'Done.', { timeout: 60000 });
  assert.equal(await page.$eval('#phase-command', (e) => e.textContent),
    'hopfield phase --neurons 100 --load 0.05:0.15:0.05 --temperature 0:1:0.25 --trials 3 --sweeps 20 --rule hebb --seed 1');
  assert.deepEqual(await page.$eval('#phase', (e) => JSON.parse(e.dataset.rows)), expected('lab_phase').rows);
  assert.equal(await page.$$eval('#phase svg rect.phase-cell', (cells) => cells.length), 15);
  assert.equal(await page.$$eval('#phase svg polyline', (lines) => lines.length), 2);
  // A bad range is the command's own message.
  await choose(page, { 'phase-load': '0.2:0.1' });
  await page.click('#phase-run');
  await page.waitForFunction(() => document.getElementById('phase-progress').textContent.includes('counts down'));
  assert.deepEqual(problems, []);
  await page.close();
});

test('the modern rule on the handwritten digits: grays, attention and the beta sweep, as the command gives them', async () => {
  const { audit } = require('./axe.js');
  for (const [width, height] of [[1280, 900], [390, 844]]) {
    const { page, problems } = await open(labUrl, { width, height });
    await page.select('#example', 'handwritten-digits');
    await page.click('#load-example');
    await choose(page, { rule: 'modern', beta: 0, 'max-steps': 100, seed: 1, start: '3a', flips: 8 });
    assert.equal(await page.$eval('#beta-value', (e) => e.textContent), '1');
    await page.click('#run');
    assert.equal(await page.$eval('#command', (e) => e.textContent),
      'hopfield recall --patterns memory.cells --start 3a --flip 8 --rule modern --beta 1 --max-steps 100 --seed 1 --json');
    const want = expected('lab_digits_modern');
    const last = want.states[want.states.length - 1];
    assert.deepEqual(await page.$eval('#attention', (e) => JSON.parse(e.dataset.values)), want.attention[want.attention.length - 1]);
    assert.deepEqual(await energy(page), want.energy);
    assert.deepEqual(await shown(page), last.map((v) => (v > 0 ? 1 : -1)));
    assert.equal(await page.$eval('#end', (e) => e.textContent), `A fixed point after ${want.steps} steps: a metastable state of ${want.blend.join(', ')}.`);
    // Each cell shaded by its value, the darkest the most on; the bars name the largest weights.
    const grays = await page.$$eval('#grid [data-neuron]', (cells) => cells.map((c) => Number(getComputedStyle(c).backgroundColor.match(/\d+/)[0])));
    const darkest = last.indexOf(Math.max(...last)), lightest = last.indexOf(Math.min(...last));
    assert.ok(grays[darkest] < grays[lightest], `cell ${darkest} (${grays[darkest]}) is darker than cell ${lightest} (${grays[lightest]})`);
    assert.deepEqual(await page.$$eval('#attention li .name', (names) => names.slice(0, 3).map((n) => n.textContent)), want.blend);
    assert.equal(await page.$eval('#attention-note', (e) => e.hidden), false);
    // Stepping back shows that step's weights.
    await page.click('#back');
    assert.deepEqual(await page.$eval('#attention', (e) => JSON.parse(e.dataset.values)), want.attention[want.attention.length - 2]);

    await page.click('#beta-run');
    const sweep = expected('lab_digits_beta');
    assert.deepEqual(await page.$eval('#beta-sweep', (e) => JSON.parse(e.dataset.rows)), sweep.rows);
    assert.equal(await page.$$eval('#beta-sweep svg path.series', (paths) => paths.length), 2);
    // The ends at three beta side by side: the average, a blend, one pattern, each the sweep's kind.
    const ends = await page.$$eval('#beta-ends li span', (labels) => labels.map((l) => l.textContent));
    assert.equal(ends.length, 3, ends.join('; '));
    assert.match(ends[0], /^β = [\d.]+: the average of all 50$/);
    assert.match(ends[1], /^β = [\d.]+: a blend of \d+$/);
    assert.match(ends[2], /^β = [\d.]+: \d[a-e]$/);
    assert.deepEqual(problems, []);
    // (axe reads the style sheets itself, which a page opened from disk refuses in the console.)
    assert.deepEqual(await audit(page), [], `the lab with the modern rule at ${width} px`);
    fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, `lab-modern-${width}-full.png`), fullPage: true });
    // Back to a discrete rule: no bars, no shading.
    await choose(page, { rule: 'hebb' });
    assert.equal(await page.$eval('#attention', (e) => e.hidden), true);
    assert.equal(await page.$eval('#grid [data-neuron="0"]', (c) => c.style.background), '');
    await page.close();
  }
});

test('an image opened for the modern rule keeps its grays in the start', async () => {
  const { page, problems } = await open();
  await choose(page, { rule: 'modern', start: 'drawing' });
  // A 7 x 7 image, black at the left to white at the right, made by the browser itself.
  const png = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 7;
    const context = canvas.getContext('2d');
    for (let x = 0; x < 7; x++) {
      context.fillStyle = `rgb(${x * 42},${x * 42},${x * 42})`;
      context.fillRect(x, 0, 1, 7);
    }
    return canvas.toDataURL('image/png').split(',')[1];
  });
  const file = path.join(fs.mkdtempSync(path.join(require('os').tmpdir(), 'lab-')), 'ramp.png');
  fs.writeFileSync(file, Buffer.from(png, 'base64'));
  await (await page.$('#open-image')).uploadFile(file);
  await page.waitForFunction(() => files()['start.cells'].includes('P2'));
  const start = await page.evaluate(() => files()['start.cells']);
  const grays = start.trim().split('\n').slice(2).map((row) => row.split(' ').map(Number));
  assert.equal(start.split('\n')[1], 'P2 7 7 255');
  assert.deepEqual(grays[0], [0, 42, 84, 126, 168, 210, 252]);
  await page.click('#run');
  assert.match(await page.$eval('#command', (e) => e.textContent), /--start start\.cells .*--rule modern/);
  // The drawing itself stays on and off: a pixel darker than middle gray (127.5) on.
  assert.deepEqual((await page.evaluate(() => lab.drawing)).slice(0, 7), [1, 1, 1, 1, 0, 0, 0]);
  // A discrete rule starts from the drawing as before.
  await choose(page, { rule: 'hebb' });
  assert.ok((await page.evaluate(() => files()['start.cells'])).startsWith('!Name: drawing'));
  // A stored image loaded into the drawing keeps its grays too: 3a's first row, 0 to 16 of ink.
  await page.select('#example', 'handwritten-digits');
  await page.click('#load-example');
  await choose(page, { rule: 'modern', start: 'drawing' });
  await page.click('#stored li:nth-child(16) button');
  const three = await page.evaluate(() => files()['start.cells'].split('\n'));
  assert.equal(three[1], 'P2 8 8 255');
  const want = expected('lab_digits_modern').patterns[15].slice(0, 8).map((v) => Math.round((1 - v) * 127.5));
  assert.deepEqual(three[2].split(' ').map(Number), want);
  assert.deepEqual(problems, []);
  await page.close();
});

test('the lab fits a phone; screenshots for a person to look at', async () => {
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
  for (const [width, height] of [[1280, 900], [390, 844], [360, 740]]) {
    const { page, problems } = await open(labUrl, { width, height });
    await page.click('#run');
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `the lab at ${width} px is ${overflow} px too wide`);
    if (width !== 360) {
      await page.screenshot({ path: path.join(SCREENSHOT_DIR, `lab-${width}x${height}.png`) });
      await page.screenshot({ path: path.join(SCREENSHOT_DIR, `lab-${width}-full.png`), fullPage: true });
      await page.select('#example', 'plus-minus');
      await page.click('#load-example');
      await page.click('#map-run');
      await page.click('#capacity-run');
      await page.waitForFunction(() => document.getElementById('capacity-progress').textContent === 'Done.', { timeout: 60000 });
      await page.screenshot({ path: path.join(SCREENSHOT_DIR, `lab-${width}-map-capacity-full.png`), fullPage: true });
      // A memory that moves: the notes played by the sequence rule to the film's end, and the
      // capacity of sequences beside hebb's.
      await page.select('#example', 'notes');
      await page.click('#load-example');
      await choose(page, { speed: 20, rule: 'sequence', update: 'sync', start: 'A', flips: 0 });
      await page.waitForFunction(() => document.getElementById('play').textContent === 'Play', { timeout: 20000 });
      await page.$eval('[name=capacity-rule][value=sequence]', (box) => { box.checked = true; });
      await choose(page, { 'capacity-count': '2:40:2' });
      await page.click('#capacity-run');
      await page.waitForFunction(() => document.getElementById('capacity-progress').textContent === 'Done.', { timeout: 60000 });
      await page.screenshot({ path: path.join(SCREENSHOT_DIR, `lab-sequence-${width}-full.png`), fullPage: true });
    }
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test('no accessibility violations: the lab after a run, and each program of the other page, at both widths', async () => {
  const { audit } = require('./axe.js');
  const pageUrl = (program) => pathToFileURL(path.join(PAGE_DIR, 'index.html')).href + '#' + program;
  for (const [width, height] of [[1280, 900], [390, 844]]) {
    const { page } = await open(labUrl, { width, height });
    await page.click('#run');
    assert.deepEqual(await audit(page), [], `the lab at ${width} px`);
    await page.close();
    for (const program of ['recall8', 'recall16', 'signrecall']) {
      const other = await browser.newPage();
      await other.setViewport({ width, height });
      await other.goto(pageUrl(program), { waitUntil: 'load' });
      await other.waitForFunction(() => document.getElementById('transcript').textContent.length > 0);
      assert.deepEqual(await audit(other), [], `${program} at ${width} px`);
      await other.close();
    }
  }
});

test('the perceptron with its margin, clipped and thinned weights, pinned cells and the patterns\' overlaps, as the command gives them', async () => {
  const { page, problems } = await open();
  await typeMemory(page, fs.readFileSync(path.join(E2E_DIR, '..', '..', '..', 'examples', 'letters.cells'), 'utf8'));
  await choose(page, { rule: 'perceptron', update: 'async', tie: 'keep', states: 'bipolar', 'max-steps': 100, seed: 1, start: 'A', flips: 8, margin: 0.5 });
  await page.click('#run');
  assert.equal(await page.$eval('#command', (e) => e.textContent),
    'hopfield recall --patterns memory.cells --start A --flip 8 --rule perceptron --margin 0.5 --update async --tie keep --states bipolar --max-steps 100 --seed 1 --json');
  assert.match(await page.$eval('#end', (e) => e.textContent), /Learned in 10 epochs: every pattern passes the margin 0\.5 at every neuron\./);
  assert.equal(await page.$eval('#clip', (e) => e.disabled), false);
  // The patterns' overlaps: ten by ten, as weights --overlaps prints them, C and G the most alike.
  const overlaps = await page.$eval('#pattern-overlaps', (e) => JSON.parse(e.dataset.values));
  const text = read('weights_overlaps.out').split('\n').slice(2, 12).map((line) => line.trim().split(/\s+/).slice(1).map(Number));
  assert.deepEqual(overlaps.map((row) => row.map((v) => Number(v.toFixed(3)))), text);
  assert.equal(await page.$eval('#pattern-overlaps-note', (e) => e.textContent), 'C and G overlap most: 0.80.');
  // Clipped, thinned weights go into the command; the dense rule has no matrix to clip.
  await page.$eval('#clip', (box) => { box.checked = true; box.dispatchEvent(new Event('change', { bubbles: true })); });
  await choose(page, { margin: 0, connections: 0.7, dilution: 'asymmetric' });
  assert.match(await page.$eval('#command', (e) => e.textContent), / --rule perceptron --clip --connections 0\.7 --dilution asymmetric --update /);
  await choose(page, { rule: 'dense' });
  assert.equal(await page.$eval('#clip', (e) => e.disabled), true);
  assert.doesNotMatch(await page.$eval('#command', (e) => e.textContent), /--clip/);
  // Pinned cells: held at their start values for the whole run, and in the link.
  await choose(page, { rule: 'hebb', start: 'J', flips: 12, seed: 2, 'max-steps': 0 });
  const start = await shown(page);
  await page.$eval('#pin', (box) => { box.checked = true; });
  for (const k of [0, 1, 2, 3, 4, 5, 6, 7, 14, 21]) await page.click(`#grid [data-neuron="${k}"]`);
  await choose(page, { 'max-steps': 100 });
  assert.match(await page.$eval('#command', (e) => e.textContent), / --clamp clamp\.cells --json$/);
  assert.equal(await page.$eval('#pinned-count', (e) => e.textContent), '(10 pinned)');
  assert.equal(await page.$$eval('#grid .pinned', (cells) => cells.length), 10);
  assert.equal(await page.$eval('#clamp-file', (e) => e.hidden), false);
  const end = await shown(page);
  for (const k of [0, 1, 2, 3, 4, 5, 6, 7, 14, 21]) assert.equal(end[k], start[k], `cell ${k}`);
  const link = page.url();
  await page.close();
  const reopened = await open(link);
  assert.equal(await reopened.page.$$eval('#grid .pinned', (cells) => cells.length), 10);
  assert.match(await reopened.page.$eval('#command', (e) => e.textContent), / --clamp clamp\.cells --json$/);
  await reopened.page.screenshot({ path: path.join(SCREENSHOT_DIR, 'lab-pins-1280.png') });
  assert.deepEqual([...problems, ...reopened.problems], []);
  await reopened.page.close();
});

test("the Boltzmann panel: its curve grows epoch by epoch from the worker, and ends with the command's numbers", async () => {
  const { page, problems } = await open();
  await choose(page, { seed: 1, 'boltzmann-data': 'encoder', 'boltzmann-epochs': 300 });
  // Every progress line the panel shows, as it shows it: the curve's epochs come before the end.
  await page.$eval('#boltzmann-progress', (e) => {
    window.boltzmannLines = [];
    new MutationObserver(() => window.boltzmannLines.push(e.textContent)).observe(e, { childList: true, characterData: true, subtree: true });
  });
  await page.click('#boltzmann-run');
  await page.waitForFunction(() => document.getElementById('boltzmann').dataset.done === 'true', { timeout: 60000 });
  const want = expected('lab_boltzmann_encoder');
  assert.equal(await page.$eval('#boltzmann-command', (e) => e.textContent),
    "hopfield boltzmann --patterns data.cells --hidden 2 --connect 'v0-3:h,v4-7:h,h:h' --method exact --epochs 300 --rate 2 --seed 1");
  assert.deepEqual(await page.$eval('#boltzmann-curve', (e) => JSON.parse(e.dataset.values)), want.log_likelihood);
  assert.deepEqual(await page.$eval('#boltzmann-film', (e) => JSON.parse(e.dataset.samples)), want.samples);
  assert.equal(await page.$$eval('#boltzmann-fields li', (items) => items.length), 2);
  const lines = await page.evaluate(() => window.boltzmannLines);
  assert.ok(lines.some((line) => /^epoch \d+ of 300/.test(line)), 'the curve was drawn as it was learned');
  assert.match(lines[lines.length - 1], /^Learned: log-likelihood /);
  assert.deepEqual(problems, []);
  await page.close();
});
