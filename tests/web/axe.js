// An accessibility audit of a page in the browser tests: axe-core (pinned in package.json), with
// the rules for WCAG 2.1 A and AA and axe's best practices.
'use strict';
const path = require('path');

const AXE = path.join(__dirname, '..', '..', 'node_modules', 'axe-core', 'axe.min.js');

// The violations on the page as it stands, one line each: rule, then the nodes it names.
async function audit(page) {
  await page.addScriptTag({ path: AXE });
  const result = await page.evaluate(() => window.axe.run(document, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] },
  }));
  return result.violations.map((v) => `${v.id} (${v.nodes.length}): ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
}

module.exports = { audit };
