#!/usr/bin/env node
// Measures the page in headless chromium, on the browser's own clock (performance marks that the
// page sets), and the size of its files:
//   1. navigation to the first transcript drawn: the page's 'first-transcript' mark, median of
//      10 loads from disk, after 15 loads that warm the browser up;
//   2. a click on a test cell to the new transcript: the page's 'input-to-transcript' measure,
//      from the click event to the transcript drawn, median of 200 clicks per program;
//   3. all files of the page together.
// usage: node bench/page.js [PAGE_DIR]   (default build-web/web; needs `npm ci` and chromium)
'use strict';
const fs = require('fs');
const path = require('path');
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
  await browser.close();

  const files = fs.readdirSync(pageDir).filter((file) => fs.statSync(path.join(pageDir, file)).isFile());
  const sizes = files.map((file) => [file, fs.statSync(path.join(pageDir, file)).size]);
  const total = sizes.reduce((sum, [, size]) => sum + size, 0);
  console.log(`files: ${sizes.map(([file, size]) => `${file} ${size}`).join(', ')}`);
  console.log(`all files of the page: ${total} bytes (${(total / 1024).toFixed(1)} KiB)`);
})();
