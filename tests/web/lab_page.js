// The lab opened in a page of a launched browser, as the lab's browser tests open it: the lab
// ready, and a list of what should never happen there (console errors, uncaught exceptions, and
// requests for anything but the page's own files and the workers it makes).
'use strict';

async function openLab(browser, url, viewport = { width: 1280, height: 900 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const problems = [];
  const ownFiles = url.replace(/lab\.html([?#].*)?$/, '');
  page.on('console', (message) => { if (message.type() === 'error') problems.push(`console: ${message.text()}`); });
  page.on('pageerror', (error) => problems.push(`exception: ${error.message}`));
  page.on('request', (request) => {
    if (!request.url().startsWith(ownFiles) && !request.url().startsWith('blob:')) problems.push(`request: ${request.url().slice(0, 80)}`);
  });
  // A slow machine running the other page's workers at the same time can take longer than
  // puppeteer's 30 s to load a page; the tests' own waits say what is too slow.
  await page.goto(url, { waitUntil: 'load', timeout: 120000 });
  await page.waitForFunction(() => document.body.dataset.ready === 'true');
  return { page, problems };
}

// The drawing's cells as the grid shows them: 1 on, -1 off.
const shown = (page) => page.$$eval('#grid [data-neuron]', (cells) => cells.map((c) => (c.getAttribute('aria-pressed') === 'true' ? 1 : -1)));

module.exports = { openLab, shown };
