// The lab's guided tour in headless chromium: its steps in order, each one's Try it link setting
// the lab to the step's command and ending as the native command ends (tests/e2e/hopfield/tour_*),
// previous and next with the step in the address, the answers behind their buttons, the weight
// histogram, the keyboard and screen-reader audit, and a phone's width.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');
const { launch } = require('./chromium.js');
const { openLab, shown } = require('./lab_page.js');
const { audit } = require('./axe.js');

const PAGE_DIR = process.env.PAGE_DIR;
const E2E_DIR = path.join(process.env.E2E_DIR, 'hopfield');
const SCREENSHOT_DIR = process.env.SCREENSHOT_DIR;
const TOUR = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'web', 'tour.json'), 'utf8'));
const labUrl = pathToFileURL(path.join(PAGE_DIR, 'lab.html')).href;
const native = (step) => JSON.parse(fs.readFileSync(path.join(E2E_DIR, `tour_${step.id.replace(/-/g, '_')}.out`), 'utf8'));

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

const open = (url = labUrl, viewport = undefined) => openLab(browser, url, viewport);

// The end in words, from the native command's answer, as a person reads it in the lab. The
// continuous memory's end is one pattern with its weight, a metastable blend, or the average.
function endInWords(run) {
  const steps = `${run.steps} ${run.steps === 1 ? 'step' : 'steps'}`;
  if (run.temperature) {  // noisy: the limit, and the five largest mean overlaps
    const order = run.mean_overlaps.map((m, k) => k).sort((a, b) => Math.abs(run.mean_overlaps[b]) - Math.abs(run.mean_overlaps[a]));
    return `At temperature ${run.temperature} the neurons never settle: the run went to its limit of ${steps}. ` +
      `Its mean overlap over the second half of them: ${order.slice(0, 5).map((k) => `${run.names[k]} ${run.mean_overlaps[k].toFixed(2)}`).join(', ')}.`;
  }
  if (run.rule === 'modern') {
    const how = run.end === 'fixed point' ? `A fixed point after ${steps}` : `The step limit, after ${steps}`;
    const what = run.match ? `the stored pattern ${run.match.name} (weight ${run.match.weight.toFixed(3)})`
      : run.blend ? `a metastable state of ${run.blend.join(', ')}` : 'the average of all patterns';
    return `${how}: ${what}.`;
  }
  const how = run.end === 'cycle' ? `A cycle of length ${run.cycle}, ${run.cycle === 2 ? 'its two states alternating' : `its ${run.cycle} states coming round in turn`}, found after ${steps}`
    : run.end === 'fixed point' ? `A fixed point after ${steps}` : `The step limit, after ${steps}`;
  const played = run.end === 'cycle' && (run.cycle_patterns || []).length >= 2 ? `the stored patterns ${run.cycle_patterns.join(', ')} in turn` : null;
  const what = played || (run.match ? `the stored pattern ${run.match.name}${run.match.reversed ? ' reversed' : ''}`
    : run.mixture ? `a mixture of ${run.mixture.join(', ')}` : 'a spurious state');
  // The perceptron's learning, from the native run's own epochs and rows short of the margin.
  const epochs = (k) => `${k} ${k === 1 ? 'epoch' : 'epochs'}`;
  const learned = run.rows_short === undefined ? ''
    : run.rows_short.length === 0 ? ` Learned in ${epochs(run.epochs)}: every pattern passes the margin ${run.margin} at every neuron.`
      : ` ${run.rows_short.length} of ${run.neurons} rows did not reach the margin ${run.margin} in ${epochs(run.max_epochs)}.`;
  return `${how}: ${what}.${learned}`;
}

const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
const visibleStep = (page) => page.$$eval('#tour [data-step]', (steps) => steps.filter((s) => !s.hidden).map((s) => s.dataset.step));

test('the tour holds its steps in order, each with its Try it link and its command', async () => {
  const { page, problems } = await open();
  const steps = await page.$$eval('#tour [data-step]', (elements) => elements.map((e) => ({
    step: e.dataset.step, links: e.querySelectorAll('a.try').length, command: e.querySelector('code.command')?.textContent,
  })));
  assert.deepEqual(steps, TOUR.steps.map((step, k) => ({ step: String(k + 1), links: 1, command: step.command })));
  assert.deepEqual(await visibleStep(page), ['1']);
  assert.deepEqual(problems, []);
  await page.close();
});

test("each step, opened from its link, shows its command and ends as the native command ends", async () => {
  const { page: tour } = await open();
  const links = await tour.$$eval('#tour [data-step] a.try', (anchors) => anchors.map((a) => a.href));
  await tour.close();
  for (const [k, step] of TOUR.steps.entries()) {
    const { page, problems } = await open(links[k]);
    const want = native(step);
    assert.equal(await text(page, '#command'), step.command, step.id);
    assert.equal(await text(page, '#end'), endInWords(want), step.id);
    // A noisy run, and one that moves from pattern to pattern, plays from its start as it comes;
    // paused, it is shown at its end.
    if (want.temperature || step.lab.rule === 'sequence' || step.lab.sequence > 0) {
      await page.click('#play');
      await page.evaluate(() => showStep(lab.run.states.length - 1));
    }
    // The grid shows a continuous state by its signs (on where the value is above 0).
    assert.deepEqual(await shown(page), want.states[want.states.length - 1].map((v) => (v > 0 ? 1 : -1)), step.id);
    if (want.rule === 'modern') {
      assert.deepEqual(await page.$eval('#attention', (e) => JSON.parse(e.dataset.values)), want.attention[want.attention.length - 1], step.id);
    }
    assert.deepEqual(await page.$eval('#energy', (e) => JSON.parse(e.dataset.values)), want.energy, step.id);
    assert.deepEqual(await visibleStep(page), [String(k + 1)], step.id);
    assert.deepEqual(problems, [], step.id);
    await page.close();
  }
});

test('previous and next keep the step in the address; Try it within the page sets the lab; the answer is behind its button', async () => {
  const { page, problems } = await open();
  await page.click('#tour nav button:last-child');
  await page.click('#tour nav button:last-child');
  assert.deepEqual(await visibleStep(page), ['3']);
  assert.equal(new URL(page.url()).searchParams.get('tour'), '3');
  assert.equal(await text(page, '#tour .position'), `Step 3 of ${TOUR.steps.length}`);
  await page.click('#tour [data-step="3"] a.try');
  await page.waitForFunction((command) => document.getElementById('command').textContent === command, {}, TOUR.steps[2].command);
  assert.equal(await text(page, '#end'), endInWords(native(TOUR.steps[2])));
  assert.equal(new URL(page.url()).searchParams.get('tour'), '3');
  // Drawn on and tried again, with the address unchanged: the step's run once more.
  const ended = await shown(page);
  await page.click('#grid [data-neuron="0"]');
  assert.equal(await text(page, '#end'), endInWords(native(TOUR.steps[2])));
  assert.notDeepEqual(await shown(page), ended);
  await page.click('#tour [data-step="3"] a.try');
  await page.waitForFunction((want) => JSON.stringify([...document.querySelectorAll('#grid [data-neuron]')]
    .map((c) => (c.getAttribute('aria-pressed') === 'true' ? 1 : -1))) === want, {}, JSON.stringify(ended));
  const button = '#tour [data-step="3"] .question button';
  assert.equal(await page.$eval('#tour-answer-3', (e) => e.hidden), true);
  await page.click(button);
  assert.equal(await page.$eval(button, (e) => e.getAttribute('aria-expanded')), 'true');
  assert.equal(await text(page, '#tour-answer-3'), TOUR.steps[2].answer);
  await page.click('#tour nav button:first-child');
  assert.deepEqual(await visibleStep(page), ['2']);
  // A reopened address opens the same step and its lab.
  const { page: again } = await open(page.url());
  assert.deepEqual(await visibleStep(again), ['2']);
  // The address without a lab: the step's own.
  const { page: bare } = await open(`${labUrl}?tour=6`);
  await bare.waitForFunction((command) => document.getElementById('command').textContent === command, {}, TOUR.steps[5].command);
  assert.deepEqual(await visibleStep(bare), ['6']);
  assert.deepEqual(problems, []);
  for (const p of [page, again, bare]) await p.close();
});

test('the weights panel: a histogram of the weights, and no empty frames for a rule without a matrix', async () => {
  const weights = TOUR.steps.find((step) => step.id === 'weights');
  const { page, problems } = await open(`${labUrl}?tour=2`);
  await page.waitForFunction((command) => document.getElementById('command').textContent === command, {}, weights.command);
  await page.waitForFunction(() => !document.getElementById('weight-frames').hidden);
  const bins = await page.$eval('#weight-histogram', (e) => JSON.parse(e.dataset.bins));
  const claimed = weights.more[0].claims.weights;
  assert.deepEqual(bins, Object.entries(claimed).map(([v, count]) => ({ from: Number(v), to: Number(v), count })).sort((a, b) => a.from - b.from));
  assert.equal(await page.$$eval('#weight-histogram rect.weight-bar', (bars) => bars.length), 3);
  for (const rule of ['exp', 'dense', 'hebb']) {
    await page.$eval('#rule', (select, value) => { select.value = value; select.dispatchEvent(new Event('change', { bubbles: true })); }, rule);
    await page.waitForFunction((r) => document.getElementById('weights-note').textContent.includes(r), {}, rule);
    const frames = await page.$eval('#weight-frames', (e) => e.getBoundingClientRect().height);
    if (rule === 'hebb') assert.ok(frames > 0, 'hebb draws its weights');
    else assert.equal(frames, 0, `${rule} shows no frames`);
  }
  assert.deepEqual(problems, []);
  await page.close();
});

test("a step's map and capacity runs go through the lab's own buttons", async () => {
  const { page, problems } = await open(`${labUrl}?tour=6`);
  await page.waitForFunction((command) => document.getElementById('command').textContent === command, {}, TOUR.steps[5].command);
  await page.$$eval('#tour [data-step="6"] .command-line button', (buttons) => buttons.find((b) => b.textContent.startsWith('Map all states')).click());
  await page.waitForFunction(() => document.querySelectorAll('#map li').length > 0);
  assert.equal(await page.$$eval('#map li', (items) => items.length), TOUR.steps[5].more[0].claims.map.ends);
  assert.ok((await text(page, '#map-note')).endsWith(TOUR.steps[5].more[0].command), 'the map shows the step\'s command');
  const rules = TOUR.steps.find((step) => step.id === 'rules');
  const { page: other } = await open(`${labUrl}?tour=${TOUR.steps.indexOf(rules) + 1}`);
  const more = rules.more.find((m) => m.capacity);
  await other.waitForFunction((command) => document.getElementById('command').textContent === command, {}, rules.command);
  await other.$$eval('#tour article:not([hidden]) .command-line button', (buttons) => buttons.find((b) => b.textContent.startsWith('Run the experiment')).click());
  await other.waitForFunction(() => document.getElementById('capacity-progress').textContent === 'Done.', { timeout: 60000 });
  // One command a line of the plot: the step's own among them.
  assert.ok((await text(other, '#capacity-command')).split('\n').includes(`${more.command} --json`));
  // The three rules side by side; the projection rule keeps every pattern a fixed point.
  const drawn = await other.$eval('#capacity', (e) => JSON.parse(e.dataset.rules));
  assert.deepEqual(Object.keys(drawn), ['hebb', 'storkey', 'pinv']);
  assert.deepEqual(drawn.pinv.map((row) => row.stable), [1, 1, 1, 1, 1]);
  assert.deepEqual(problems, []);
  await page.close();
  await other.close();
});

test("a step opened from its link runs its experiment at once: the key figure is there without a second button", async () => {
  const number = TOUR.steps.findIndex((step) => step.id === 'capacity') + 1;
  const { page, problems } = await open(`${labUrl}?tour=${number}`);
  await page.waitForFunction(() => document.getElementById('capacity-progress').textContent === 'Done.', { timeout: 60000 });
  const more = TOUR.steps[number - 1].more.find((m) => m.capacity);
  assert.equal(await text(page, '#capacity-command'), `${more.command} --json`);
  assert.equal((await page.$eval('#capacity', (e) => JSON.parse(e.dataset.rows))).length, 21);  // 10:50:2
  // The page stays at the run: the experiment fills in below it, out of the way.
  assert.equal(await page.evaluate(() => document.getElementById('capacity').getBoundingClientRect().top > innerHeight), true);
  // Step 8's: dense memories far past 0.138, their own scaling law named where it falls off the chart.
  const dense = TOUR.steps.findIndex((step) => step.id === 'dense') + 1;
  const { page: far } = await open(`${labUrl}?tour=${dense}`);
  await far.waitForFunction(() => document.getElementById('capacity-progress').textContent === 'Done.', { timeout: 60000 });
  assert.match(await text(far, '#capacity-note'), /^Off this chart, the dense memory's scaling law N\^\(n−1\)\/\(2\(2n−3\)!! ln N\): a load of 20\.6, /);
  await far.close();
  // A step without an experiment runs none.
  const { page: plain } = await open(`${labUrl}?tour=1`);
  assert.equal(await text(plain, '#capacity-progress'), '');
  assert.deepEqual(problems, []);
  await page.close();
  await plain.close();
});

test("the melting step shows the same start at T = 0.6 beside the run at T = 0.3, with the terminal's mean overlaps", async () => {
  const number = TOUR.steps.findIndex((step) => step.id === 'melting') + 1;
  const more = TOUR.steps[number - 1].more.find((m) => m.compare);
  const { page, problems } = await open(`${labUrl}?tour=${number}`);
  await page.waitForFunction(() => !document.getElementById('compare').hidden);
  assert.match(await text(page, '#compare figcaption'), /^The same start at temperature 0\.6: /);
  const means = await page.$eval('#compare', (e) => JSON.parse(e.dataset.meanOverlaps));
  for (const [name, value] of Object.entries(more.claims.meanOverlaps)) {
    assert.ok(Math.abs(means[['X', 'Y', 'Z'].indexOf(name)] - value) < 0.005, name);
  }
  // A run of the lab's own leaves the comparison out: it stood beside the run before.
  await page.click('#run');
  assert.equal(await page.$eval('#compare', (e) => e.hidden), true);
  assert.deepEqual(problems, []);
  await page.close();
});

test('the tour works with the keyboard and a screen reader, fits a phone; screenshots for a person to look at', async () => {
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
  for (const [width, height] of [[1280, 900], [390, 844]]) {
    const { page, problems } = await open(`${labUrl}?tour=1`, { width, height });
    // Keyboard: Tab reaches Next, Enter takes the next step.
    await page.focus('#tour nav button:last-child');
    await page.keyboard.press('Enter');
    assert.deepEqual(await visibleStep(page), ['2']);
    await page.click('#tour [data-step="2"] .question button');
    assert.deepEqual(problems, []);  // before the audit, whose reading of the style sheets a page from disk refuses
    assert.deepEqual(await audit(page), [], `the tour at ${width} px`);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `the tour at ${width} px is ${overflow} px too wide`);
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, `tour-${width}x${height}.png`) });
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, `tour-${width}-full.png`), fullPage: true });
    await page.close();
  }
});

test("the temperature steps: a noisy run as the command runs it, and the lab's own phase diagram", async () => {
  const number = TOUR.steps.findIndex((step) => step.id === 'temperature') + 1;
  const step = TOUR.steps[number - 1], phase = step.more.find((more) => more.phase);
  const { page, problems } = await open(`${labUrl}?tour=${number}`);
  await page.click(`#tour [data-step="${number}"] a.try`);
  await page.waitForFunction((command) => document.getElementById('command').textContent === command, {}, step.command);
  const want = native(step);
  assert.deepEqual(await page.$eval('#energy', (e) => JSON.parse(e.dataset.values)), want.energy);
  assert.match(await text(page, '#end'), /never settle/);
  await page.$$eval(`#tour [data-step="${number}"] button`, (buttons) => buttons.find((b) => b.textContent === 'Map the phases in the lab').click());
  await page.waitForFunction(() => document.getElementById('phase-progress').textContent === 'Done.', { timeout: 60000 });
  assert.equal(await text(page, '#phase-command'), phase.command);
  const rows = await page.$eval('#phase', (e) => JSON.parse(e.dataset.rows));
  for (const point of phase.claims.points) {
    const row = rows.find((r) => r.load === point.load && r.temperature === point.temperature);
    assert.ok(Math.abs(row.overlap - point.overlap) < 0.0005, JSON.stringify(row));
  }
  // The melting step starts at the mixture, which the lab offers as a start of its own.
  const melting = TOUR.steps.findIndex((s) => s.id === 'melting') + 1;
  await page.goto(new URL(`?tour=${melting}`, page.url()).href, { timeout: 120000 });
  await page.click(`#tour [data-step="${melting}"] a.try`);
  await page.waitForFunction((command) => document.getElementById('command').textContent === command, {}, TOUR.steps[melting - 1].command);
  assert.equal(await page.$eval('#start', (e) => e.value), 'X+Y+Z');
  assert.deepEqual(problems, []);
  await page.close();
});

test("the continuous memory's step: the attention at the end, the lab's own beta sweep, at both widths", async () => {
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
  const number = TOUR.steps.findIndex((step) => step.id === 'modern') + 1;
  const step = TOUR.steps[number - 1], sweep = step.more.find((more) => more.sweep), claim = sweep.claims.sweep;
  for (const [width, height] of [[1280, 900], [390, 844]]) {
    const { page, problems } = await open(`${labUrl}?tour=${number}`, { width, height });
    await page.waitForFunction((command) => document.getElementById('command').textContent === command, {}, step.command);
    assert.equal(await page.$eval('#beta-value', (e) => e.textContent), String(step.lab.beta));
    const bars = await page.$$eval('#attention li .name', (names) => names.map((n) => n.textContent));
    assert.deepEqual(bars.slice(0, step.claims.blend.length), step.claims.blend);
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, `tour-modern-${width}x${height}.png`) });
    await page.$$eval('#tour article:not([hidden]) .command-line button', (buttons) => buttons.find((b) => b.textContent.startsWith('Sweep β')).click());
    await page.waitForFunction(() => JSON.parse(document.getElementById('beta-sweep').dataset.rows || '[]').length > 0);
    const rows = await page.$eval('#beta-sweep', (e) => JSON.parse(e.dataset.rows));
    const ends = ['average', 'metastable', 'pattern'].flatMap((kind) => new Array(claim[kind]).fill(kind));
    assert.deepEqual(rows.map((row) => row.end), ends);
    assert.deepEqual(rows.filter((row) => row.end === 'pattern').map((row) => row.blends), new Array(claim.pattern).fill([claim.single]));
    assert.ok((await text(page, '#beta-note')).endsWith(sweep.command), "the sweep shows the step's command");
    assert.deepEqual(problems, []);
    assert.deepEqual(await audit(page), [], `the continuous memory's step at ${width} px`);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `the step at ${width} px is ${overflow} px too wide`);
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, `tour-modern-${width}-full.png`), fullPage: true });
    await page.close();
  }
});

test("the steps of memories that move: the film, the lab's capacity of sequences with its 0.269 mark, at both widths", async () => {
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
  const number = TOUR.steps.findIndex((step) => step.id === 'sequence') + 1;
  const step = TOUR.steps[number - 1], capacity = step.more.find((more) => more.capacity);
  const held = TOUR.steps.findIndex((s) => s.id === 'held-notes') + 1;
  for (const [width, height] of [[1280, 900], [390, 844]]) {
    const { page, problems } = await open(`${labUrl}?tour=${number}`, { width, height });
    await page.waitForFunction((command) => document.getElementById('command').textContent === command, {}, step.command);
    assert.equal(await text(page, '#end'), endInWords(native(step)));
    assert.equal(await page.$eval('#play', (e) => e.textContent), 'Pause');  // it plays by itself
    await page.$$eval('#tour article:not([hidden]) .command-line button', (buttons) => buttons.find((b) => b.textContent === 'Run the experiment in the lab').click());
    await page.waitForFunction(() => document.getElementById('capacity-progress').textContent === 'Done.', { timeout: 60000 });
    assert.equal(await text(page, '#capacity-command'), `${capacity.command} --json`);
    const rows = await page.$eval('#capacity', (e) => JSON.parse(e.dataset.rows));
    for (const claim of capacity.claims.rows) {
      const row = rows.find((r) => Math.abs(r.load - claim.load) < 1e-9);
      for (const column of ['recalled', 'overlap']) {
        if (claim[column]) assert.ok(row[column] >= claim[column][0] && row[column] <= claim[column][1], `${column} at ${claim.load}`);
      }
    }
    assert.ok((await page.$$eval('#capacity svg text', (texts) => texts.map((t) => t.textContent))).includes('0.269 (sequence)'));
    assert.deepEqual(problems, []);
    assert.deepEqual(await audit(page), [], `the sequence step at ${width} px`);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `the step at ${width} px is ${overflow} px too wide`);
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, `tour-sequence-${width}-full.png`), fullPage: true });
    // Held notes: λ and τ set by the step's link, each letter held three sweeps.
    await page.goto(new URL(`?tour=${held}`, page.url()).href, { timeout: 120000 });
    await page.click(`#tour [data-step="${held}"] a.try`);
    await page.waitForFunction((command) => document.getElementById('command').textContent === command, {}, TOUR.steps[held - 1].command);
    assert.equal(await page.$eval('#sequence', (e) => e.value), '2');
    assert.equal(await page.$eval('#delay', (e) => e.value), '2');
    assert.equal(await text(page, '#end'), endInWords(native(TOUR.steps[held - 1])));
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, `tour-held-notes-${width}x${height}.png`) });
    await page.close();
  }
});

test("sparse memories: 0.2 N random patterns at a = 0.05 recalled; the lab's capacity at three activities side by side, held to the step's claims, at both widths", async () => {
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
  const number = TOUR.steps.findIndex((step) => step.id === 'sparse') + 1;
  const step = TOUR.steps[number - 1], capacity = step.more.find((more) => more.capacity);
  for (const [width, height] of [[1280, 900], [390, 844]]) {
    const { page, problems } = await open(`${labUrl}?tour=${number}`, { width, height });
    await page.waitForFunction((command) => document.getElementById('command').textContent === command, {}, step.command);
    assert.equal(await text(page, '#end'), endInWords(native(step)));
    await page.$$eval('#tour article:not([hidden]) .command-line button', (buttons) => buttons.find((b) => b.textContent === 'Run the experiment in the lab').click());
    await page.waitForFunction(() => document.getElementById('capacity-progress').textContent === 'Done.', { timeout: 120000 });
    assert.ok((await text(page, '#capacity-command')).split('\n').includes(`${capacity.command} --json`));
    // Each activity's line holds the claims its terminal command makes.
    const lines = await page.$eval('#capacity', (e) => JSON.parse(e.dataset.rules));
    assert.deepEqual(Object.keys(lines), capacity.capacity.activities.map((a) => `a=${a}`));
    for (const more of step.more.filter((m) => m.command.startsWith('hopfield capacity --neurons 400 '))) {
      const rows = lines[`a=${more.claims.activity ?? 0.5}`];
      for (const claim of more.claims.rows) {
        const row = rows.find((r) => Math.abs(r.load - claim.load) < 1e-9);
        assert.ok(row.recalled >= claim.recalled[0] && row.recalled <= claim.recalled[1], `a = ${more.claims.activity ?? 0.5}: recalled at ${claim.load}`);
      }
    }
    assert.equal(await page.$eval('#capacity-information', (e) => e.hidden), false);
    // The bits of each activity, and each one's Gardner bound drawn across on an axis that reaches it.
    assert.equal(await page.$$eval('#capacity-information svg path.series', (paths) => paths.length), 6);
    assert.ok((await page.$$eval('#capacity-information svg text', (texts) => texts.map((t) => t.textContent))).includes('2'));
    assert.match(await text(page, '#capacity-note'), /^Off this chart, 1\/\(2a\|ln a\|\): 3\.34 at a = 0\.05/);
    assert.match(await text(page, '#capacity-bound'), /1\.742 bits \(6\.08 patterns a neuron\) at a = 0\.05/);
    assert.deepEqual(problems, []);
    assert.deepEqual(await audit(page), [], `the sparse step at ${width} px`);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `the step at ${width} px is ${overflow} px too wide`);
    await page.$eval('#capacity-heading', (e) => e.scrollIntoView({ block: 'start' }));
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, `tour-sparse-capacity-${width}x${height}.png`) });
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, `tour-sparse-${width}-full.png`), fullPage: true });
    await page.close();
  }
});

test("the step of a rule that reaches the bound: its learning said, hebb, pinv and the perceptron's capacity with Gardner's 2, at both widths", async () => {
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
  const number = TOUR.steps.findIndex((step) => step.id === 'bound') + 1;
  const step = TOUR.steps[number - 1], capacity = step.more.find((more) => more.capacity);
  for (const [width, height] of [[1280, 900], [390, 844]]) {
    const { page, problems } = await open(`${labUrl}?tour=${number}`, { width, height });
    await page.waitForFunction((command) => document.getElementById('command').textContent === command, {}, step.command);
    assert.equal(await text(page, '#end'), endInWords(native(step)));
    assert.match(await text(page, '#end'), /Learned in 7 epochs/);
    assert.equal(await page.$eval('#margin', (e) => e.disabled), false);
    await page.$$eval('#tour article:not([hidden]) .command-line button', (buttons) => buttons.find((b) => b.textContent === 'Run the experiment in the lab').click());
    await page.waitForFunction(() => document.getElementById('capacity-progress').textContent === 'Done.', { timeout: 120000 });
    assert.ok((await text(page, '#capacity-command')).split('\n').includes(`${capacity.command} --json`));
    const rows = (await page.$eval('#capacity', (e) => JSON.parse(e.dataset.rules))).perceptron;
    for (const claim of capacity.claims.rows) {
      const row = rows.find((r) => Math.abs(r.load - claim.load) < 1e-9);
      for (const column of ['stable', 'learned']) {
        if (claim[column]) assert.ok(row[column] >= claim[column][0] && row[column] <= claim[column][1], `${column} at ${claim.load}`);
      }
      assert.ok(row.cover >= 0 && row.cover <= 1);
    }
    const labels = await page.$$eval('#capacity svg text', (texts) => texts.map((t) => t.textContent));
    assert.ok(labels.includes('2 (Gardner)') && labels.includes('0.138'), labels.join(', '));
    assert.deepEqual(problems, []);
    await (await page.$('#capacity')).screenshot({ path: path.join(SCREENSHOT_DIR, `tour-bound-capacity-${width}.png`) });
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, `tour-bound-${width}.png`) });
    await page.close();
  }
});
