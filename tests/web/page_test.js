// The page as a person uses it, in headless chromium: loaded from disk, driven by clicks, typing
// and the keyboard, and held to the end-to-end cases of tests/e2e (the same data as every other
// way of running the programs).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { launch, pageUrl } = require('./chromium.js');

const PAGE_DIR = process.env.PAGE_DIR;
const E2E_DIR = process.env.E2E_DIR;
const SCREENSHOT_DIR = process.env.SCREENSHOT_DIR;
const SIZES = { recall8: 8, recall16: 16, signrecall: 9 };

// The end-to-end cases of a program: input, standard output, standard error.
function cases(program) {
  const dir = path.join(E2E_DIR, program);
  return fs.readdirSync(dir).filter((file) => file.endsWith('.in')).sort().map((file) => {
    const stem = path.join(dir, file.slice(0, -3));
    const read = (ending) => (fs.existsSync(stem + ending) ? fs.readFileSync(stem + ending, 'latin1') : '');
    return { name: file.slice(0, -3), input: read('.in'), out: read('.out'), err: read('.err') };
  });
}
const byName = (program, name) => cases(program).find((c) => c.name === name);

// A case whose input is exactly one pattern of 0s and 1s can be set by clicking cells.
function cellValues(program, input) {
  const values = input.trim().split(/\s+/);
  return values.length === SIZES[program] && values.every((v) => v === '0' || v === '1') ? values.map(Number) : null;
}
// A case whose input is one line of printable text ending in a newline can be typed and entered.
const typedLine = (input) => (/^[\x20-\x7e]*\n$/.test(input) ? input.slice(0, -1) : null);

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// Opens the page for a program and records what should never happen: console errors, uncaught
// exceptions, and requests for anything but the page's own files.
async function open(program, viewport = { width: 1280, height: 800 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const problems = [];
  const ownFiles = pageUrl(PAGE_DIR).replace(/index\.html$/, '');
  page.on('console', (message) => { if (message.type() === 'error') problems.push(`console: ${message.text()}`); });
  page.on('pageerror', (error) => problems.push(`exception: ${error.message}`));
  page.on('request', (request) => {
    if (!request.url().startsWith(ownFiles)) problems.push(`request: ${request.url().slice(0, 80)}`);
  });
  await page.goto(pageUrl(PAGE_DIR, program), { waitUntil: 'load', timeout: 120000 });
  await page.waitForFunction(() => document.getElementById('transcript').textContent.length > 0);
  return { page, problems };
}

const transcript = (page) => page.$eval('#transcript', (pre) => pre.textContent);
const pressed = (page) => page.$$eval('#test-pattern [data-neuron]', (cells) =>
  cells.map((cell) => (cell.getAttribute('aria-pressed') === 'true' ? 1 : 0)));

async function clickTo(page, values) {
  const now = await pressed(page);
  for (let k = 0; k < values.length; k++) {
    if (now[k] !== values[k]) await page.click(`#test-pattern [data-neuron="${k}"]`);
  }
}

async function typeLine(page, line) {
  await page.$eval('#input', (input) => { input.value = ''; });
  await page.type('#input', line);
  await page.keyboard.press('Enter');
}

test('the page loads from disk with no console error and no request beyond its own files', async () => {
  for (const program of Object.keys(SIZES)) {
    const { page, problems } = await open(program);
    assert.equal(await page.$eval('select#program', (select) => select.value), program);
    assert.equal(await page.$$eval('#test-pattern [data-neuron]', (cells) => cells.length), SIZES[program]);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

for (const program of Object.keys(SIZES)) {
  test(`${program}: patterns set by clicking cells give the transcripts of the end-to-end cases`, async () => {
    const { page, problems } = await open(program);
    const clickable = cases(program).filter((c) => cellValues(program, c.input));
    assert.ok(clickable.length >= 3, 'a few cases can be clicked');
    for (const c of clickable) {
      const values = cellValues(program, c.input);
      await clickTo(page, values);
      assert.deepEqual(await pressed(page), values, c.name);
      assert.equal(await transcript(page), c.out, c.name);
      const recalled = await page.$$eval('#recalled [data-neuron]', (cells) => cells.map((cell) => cell.dataset.value));
      const lastLines = c.out.trim().split('\n').slice(program === 'signrecall' ? -3 : -1);
      assert.deepEqual(recalled, lastLines.join(' ').trim().split(/ +/), c.name);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });

  test(`${program}: lines typed and entered give the transcripts, and the reader's note`, async () => {
    const { page, problems } = await open(program);
    const typable = cases(program).filter((c) => typedLine(c.input) !== null);
    assert.ok(typable.length >= 3, 'a few cases can be typed');
    for (const c of typable) {
      await typeLine(page, typedLine(c.input));
      assert.equal(await transcript(page), c.out, c.name);
      assert.equal(await page.$eval('#input-note', (note) => note.textContent), c.err.trim(), c.name);
    }
    assert.deepEqual(problems, []);
    await page.close();
  });
}

test('the keyboard alone sets a pattern: arrows move between cells, Space toggles', async () => {
  const routes = {  // from all 0, the keys that reach the case
    recall8: ['first_element_alone', [' ']],
    recall16: ['all_one', Array(16).fill([' ', 'ArrowRight']).flat()],
    signrecall: ['middle_column', ['ArrowRight', ' ', 'ArrowDown', ' ', 'ArrowDown', ' ']],
  };
  for (const [program, [name, keys]] of Object.entries(routes)) {
    const { page, problems } = await open(program);
    await clickTo(page, Array(SIZES[program]).fill(0));
    await page.focus('#test-pattern [data-neuron="0"]');
    for (const key of keys) await page.keyboard.press(key);
    assert.equal(await transcript(page), byName(program, name).out, `${program}: ${name}`);
    assert.ok(await page.$eval('#test-pattern', (cells) => cells.contains(document.activeElement)),
              'the focus stays in the cells');
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test('every explained net input ends at the value the program printed', async () => {
  const chosen = { recall8: 'partial_sum_rounded_each_step', recall16: 'worked_example',
                   signrecall: 'values_pass_bipolarize_unchanged' };
  for (const [program, name] of Object.entries(chosen)) {
    const { page, problems } = await open(program);
    const c = byName(program, name);
    await typeLine(page, typedLine(c.input));
    assert.equal(await transcript(page), c.out);
    const lines = c.out.split('\n');
    const printed = lines[lines.indexOf('NET Vector:') + 1].trim().split(' ');
    for (let neuron = 0; neuron < SIZES[program]; neuron++) {
      await page.select('#neuron', String(neuron));
      const explained = await page.$eval('#explanation-result', (result) => Number(result.dataset.value));
      assert.equal(Number(explained.toPrecision(6)), Number(printed[neuron]), `${program} neuron ${neuron}`);
      const steps = await page.$$eval('#explanation tr td:first-child', (cells) => cells.length);
      assert.equal(steps, SIZES[program], 'one step per column');
    }
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test('the page fits a phone; screenshots for a person to look at', async () => {
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
  for (const program of Object.keys(SIZES)) {
    for (const [width, height] of [[1280, 800], [390, 844], [360, 740]]) {
      const { page, problems } = await open(program, { width, height });
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${program} at ${width} px is ${overflow} px too wide`);
      if (width !== 360) {
        await page.screenshot({ path: path.join(SCREENSHOT_DIR, `${program}-${width}x${height}.png`) });
        await page.screenshot({ path: path.join(SCREENSHOT_DIR, `${program}-${width}-full.png`), fullPage: true });
      }
      assert.deepEqual(problems, []);
      await page.close();
    }
  }
});
