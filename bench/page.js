#!/usr/bin/env node
// Measures the page in headless chromium, on the browser's own clock (performance marks that the
// page sets), and the size of its files:
//   1. navigation to the first transcript drawn: the page's 'first-transcript' mark, median of
//      10 loads from disk, after 15 loads that warm the browser up;
//   2. a click on a test cell to the new transcript: the page's 'input-to-transcript' measure,
//      from the click event to the transcript drawn, median of 200 clicks per program;
//   3. the lab: load to its first drawn memory (median of 10 loads); a run on a 32 x 32 memory of
//      5 letters to its final state drawn, and each animation frame (medians and maxima of 20);
//      the capacity plot for N = 100, 1 to 30 patterns, 20 trials, hebb, async, for a 20 x 20
//      grid, N = 400, 1 to 80 patterns, and for the largest grid, 32 x 32, N = 1024, 1 to 200
//      patterns (each from the click to the plot done, with the longest task on the page meanwhile);
//      the phase diagram of the 20 x 20 grid (N = 400, 20 loads by 13 temperatures, 5 trials, 40
//      sweeps; median of 3, from the click to the map done, the longest task meanwhile); the map of
//      a 16-neuron memory drawn (the lab's default rule, pinv),
//      and of a 20-neuron one by hebb and by pinv; the modern rule on the 50 handwritten digits, a
//      run and the sweep of 20 values of beta (medians and maxima of 20 and 10);
//   4. all files of both pages together, with each file's size.
// usage: node bench/page.js [PAGE_DIR]   (default build-web/web; needs `npm ci` and chromium)
'use strict';
const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');
const { launch, pageUrl } = require('../tests/web/chromium.js');

const pageDir = path.resolve(process.argv[2] || path.join(__dirname, '..', 'build-web', 'web'));
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => value.toFixed(2).padStart(8) + ' ms';

(async () => {
  const browser = await launch();
  console.log(`page: ${pageUrl(pageDir)}`);
  // A browser just started is slower for its first dozen or so loads, whatever the page; warm it
  // up first, so that the figures are the page's.
  const warmUp = await browser.newPage();
  for (let load = 0; load < 15; load++) {
    await warmUp.goto(pageUrl(pageDir, ['recall8', 'recall16', 'signrecall'][load % 3]), { waitUntil: 'load' });
    await warmUp.goto('about:blank');
  }
  await warmUp.close();

  for (const program of ['recall8', 'recall16', 'signrecall']) {
    const loads = [];
    const page = await browser.newPage();
    for (let load = 0; load < 10; load++) {
      await page.goto('about:blank');
      await page.goto(pageUrl(pageDir, program), { waitUntil: 'load' });
      loads.push(await page.evaluate(() => performance.getEntriesByName('first-transcript')[0].startTime));
    }

    await page.evaluate(() => performance.clearMeasures());
    for (let click = 0; click < 200; click++) await page.click(`#test-pattern [data-neuron="${click % 3}"]`);
    const clicks = await page.evaluate(() =>
      performance.getEntriesByName('input-to-transcript').map((entry) => entry.duration));
    console.log(`${program.padEnd(11)} first transcript: median ${ms(median(loads))} (max ${ms(Math.max(...loads))})` +
                `   click to transcript: median ${ms(median(clicks))} over ${clicks.length} clicks`);
    await page.close();
  }
  await measureLab(browser);
  await browser.close();

  const files = fs.readdirSync(pageDir).filter((file) => fs.statSync(path.join(pageDir, file)).isFile());
  const sizes = files.map((file) => [file, fs.statSync(path.join(pageDir, file)).size]);
  const total = sizes.reduce((sum, [, size]) => sum + size, 0);
  console.log(`files: ${sizes.map(([file, size]) => `${file} ${size}`).join(', ')}`);
  console.log(`all files of the page: ${total} bytes (${(total / 1024).toFixed(1)} KiB)`);
})();

// The letters A to E of the examples, each cell 4 by 4, on a 32 by 32 grid.
function bigLetters() {
  const text = fs.readFileSync(path.join(pageDir, '..', '..', 'examples', 'letters.cells'), 'utf8');
  const blocks = text.split(/\n\s*\n/).map((block) => block.split('\n').filter((line) => line && !line.startsWith('!')));
  return blocks.slice(0, 5).map((rows, k) => {
    const big = [];
    for (let r = 0; r < 32; r++) {
      let line = '';
      for (let c = 0; c < 32; c++) line += rows[Math.floor(r / 4)]?.[Math.floor(c / 4)] === 'O' ? 'O' : '.';
      big.push(line);
    }
    return `!Name: ${'ABCDE'[k]}\n${big.join('\n')}\n`;
  }).join('\n');
}

async function measureLab(browser) {
  const url = pathToFileURL(path.join(pageDir, 'lab.html')).href;
  const page = await browser.newPage();
  const loads = [];
  for (let load = 0; load < 10; load++) {
    await page.goto('about:blank');
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.ready === 'true');
    loads.push(await page.evaluate(() => performance.getEntriesByName('first-memory')[0].startTime));
  }
  console.log(`lab         first drawn memory: median ${ms(median(loads))} (max ${ms(Math.max(...loads))})`);

  for (const rule of ['hebb', 'pinv']) {
    await page.evaluate((memory, chosen) => {
      document.getElementById('rule').value = chosen;
      const area = document.getElementById('patterns');
      area.value = memory;
      area.dispatchEvent(new Event('input'));
      document.getElementById('start').value = 'A';
      document.getElementById('flips').value = '200';
      performance.clearMeasures();
    }, bigLetters(), rule);
    for (let run = 0; run < 20; run++) await page.click('#run');
    const runs = await page.evaluate(() => performance.getEntriesByName('run-to-drawn').map((e) => e.duration));
    await page.evaluate(() => performance.clearMeasures());
    for (let frame = 0; frame < 20; frame++) await page.click(frame % 2 ? '#forward' : '#back');
    const frames = await page.evaluate(() => performance.getEntriesByName('step-drawn').map((e) => e.duration));
    console.log(`lab         32 x 32, 5 letters, ${rule.padEnd(4)}: run to final state drawn median ${ms(median(runs))} (max ${ms(Math.max(...runs))})` +
                `   frame median ${ms(median(frames))} (max ${ms(Math.max(...frames))})`);
  }

  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  await page.evaluate(() => {
    for (const [id, value] of [['update', 'async'], ['tie', 'keep'], ['states', 'bipolar'], ['max-steps', '100'], ['seed', '1'],
                               ['capacity-neurons', '100'], ['capacity-count', '1:30'], ['capacity-trials', '20'], ['capacity-noise', '0.1']]) {
      document.getElementById(id).value = value;
    }
    window.longTasks = [];
    new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration))).observe({ type: 'longtask' });
  });
  for (const [neurons, count] of [['100', '1:30'], ['400', '1:80'], ['1024', '1:200']]) {
    await page.evaluate((n, c) => {
      document.getElementById('capacity-neurons').value = n;
      document.getElementById('capacity-count').value = c;
      document.getElementById('capacity-progress').textContent = '';
      performance.clearMeasures();
      window.longTasks = [];
    }, neurons, count);
    await page.click('#capacity-run');
    await page.waitForFunction(() => document.getElementById('capacity-progress').textContent === 'Done.', { timeout: 600000 });
    const capacity = await page.evaluate(() => ({ took: performance.getEntriesByName('capacity-done')[0].duration, longest: Math.max(0, ...window.longTasks) }));
    console.log(`lab         capacity N = ${neurons}, ${count}, 20 trials, hebb, async: done in ${ms(capacity.took)}, longest task ${ms(capacity.longest)}`);
  }

  // The phase diagram of the 20 x 20 grid: N = 400, loads 0.01 to 0.2, temperatures 0 to 1.2, 5
  // trials, 40 sweeps, from the click to the map done, with the longest task meanwhile.
  const phases = [];
  for (let diagram = 0; diagram < 3; diagram++) {
    await page.evaluate(() => {
      for (const [id, value] of [['phase-neurons', '400'], ['phase-load', '0.01:0.2:0.01'], ['phase-temperature', '0:1.2:0.1'],
                                 ['phase-trials', '5'], ['phase-sweeps', '40'], ['rule', 'hebb']]) document.getElementById(id).value = value;
      document.getElementById('phase-progress').textContent = '';
      performance.clearMeasures();
      window.longTasks = [];
    });
    await page.click('#phase-run');
    await page.waitForFunction(() => document.getElementById('phase-progress').textContent === 'Done.', { timeout: 120000 });
    phases.push(await page.evaluate(() => ({ took: performance.getEntriesByName('phase-done')[0].duration, longest: Math.max(0, ...window.longTasks) })));
  }
  console.log(`lab         phase diagram N = 400, 20 loads x 13 temperatures, 5 trials, 40 sweeps: done in median ${ms(median(phases.map((p) => p.took)))}` +
              ` (max ${ms(Math.max(...phases.map((p) => p.took)))}), longest task ${ms(Math.max(...phases.map((p) => p.longest)))}`);

  await page.evaluate(() => {
    const area = document.getElementById('patterns');
    area.value = '!Name: a\nO..O\n.OO.\n.OO.\nO..O\n\n!Name: b\nOOOO\n....\nOOOO\n....\n\n!Name: c\nO.O.\nO.O.\n.O.O\n.O.O\n';
    area.dispatchEvent(new Event('input'));
    performance.clearMeasures();
  });
  const maps = [];
  for (let k = 0; k < 10; k++) {
    await page.click('#map-run');
    maps.push(await page.evaluate(() => performance.getEntriesByName('map-drawn').pop().duration));
  }
  console.log(`lab         map of 16 neurons, pinv (the lab's default), async, drawn: median ${ms(median(maps))} (max ${ms(Math.max(...maps))})`);

  // 20 neurons: 4 by 5, the three patterns of bench/map20.cells, by hebb and by pinv; in a
  // worker, so the page's longest task is measured too.
  const map20 = fs.readFileSync(path.join(__dirname, 'map20.cells'), 'utf8');
  for (const rule of ['hebb', 'pinv']) {
    await page.evaluate((memory, chosen) => {
      document.getElementById('rule').value = chosen;
      const area = document.getElementById('patterns');
      area.value = memory;
      area.dispatchEvent(new Event('input'));
      performance.clearMeasures();
    }, map20, rule);
    const maps20 = [];
    let longest20 = 0;
    for (let k = 0; k < 5; k++) {
      await page.evaluate(() => { window.longTasks = []; });
      await page.click('#map-run');
      await page.waitForFunction((n) => performance.getEntriesByName('map-drawn').length === n, { timeout: 60000 }, k + 1);
      maps20.push(await page.evaluate(() => performance.getEntriesByName('map-drawn').pop().duration));
      longest20 = Math.max(longest20, await page.evaluate(() => Math.max(0, ...window.longTasks)));
    }
    console.log(`lab         map of 20 neurons, ${rule.padEnd(4)}, async, drawn: median ${ms(median(maps20))} (max ${ms(Math.max(...maps20))}), longest task ${ms(longest20)}`);
  }

  // The modern rule on the 50 handwritten digits: a run from a noisy 3 at beta 1, and the sweep of
  // twenty values of beta from it.
  await page.evaluate(() => {
    document.getElementById('patterns').value = EXAMPLES['handwritten-digits'];
    document.getElementById('patterns').dispatchEvent(new Event('input'));
    for (const [id, value] of [['rule', 'modern'], ['beta', '0'], ['start', '3a'], ['flips', '8'], ['seed', '1'], ['max-steps', '100']]) {
      document.getElementById(id).value = value;
    }
    performance.clearMeasures();
  });
  for (let run = 0; run < 20; run++) await page.click('#run');
  const modernRuns = await page.evaluate(() => performance.getEntriesByName('run-to-drawn').map((e) => e.duration));
  for (let sweep = 0; sweep < 10; sweep++) await page.click('#beta-run');
  const sweeps = await page.evaluate(() => performance.getEntriesByName('beta-sweep-drawn').map((e) => e.duration));
  console.log(`lab         modern, 50 digits, beta 1: run to final state drawn median ${ms(median(modernRuns))} (max ${ms(Math.max(...modernRuns))})` +
              `   sweep of 20 betas drawn median ${ms(median(sweeps))} (max ${ms(Math.max(...sweeps))})`);
  await page.close();
}
