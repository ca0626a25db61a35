// Debian's chromium, headless, as the browser tests and the page benchmark drive it: no network,
// no background services, a fresh profile.
'use strict';
const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');

let puppeteer;
try {
  puppeteer = require('puppeteer-core');
} catch {
  throw new Error('puppeteer-core is missing: run `npm ci` at the top of the source tree');
}

const executablePath = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((file) => fs.existsSync(file));
if (!executablePath) throw new Error('no chromium: apt-get install chromium');

function launch() {
  return puppeteer.launch({
    executablePath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// The page's address, from the page folder of a web build.
function pageUrl(pageDir, program) {
  return pathToFileURL(path.join(pageDir, 'index.html')).href + (program ? '#' + program : '');
}

module.exports = { launch, pageUrl };
