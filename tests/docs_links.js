#!/usr/bin/env node
// Checks the README and the docs pages as a reader follows them: every relative link and picture
// names a file of the tree, and every #anchor a heading of its page (as GitHub makes anchors from
// headings). Links to the web are not followed.
// usage: node docs_links.js SOURCE_DIR
'use strict';
const fs = require('fs');
const path = require('path');

const top = process.argv[2];
const pages = ['README.md', ...fs.readdirSync(path.join(top, 'docs')).filter((name) => name.endsWith('.md'))
  .map((name) => `docs/${name}`)];

// The page's lines outside fenced code blocks.
function prose(text) {
  let fenced = false;
  return text.split('\n').filter((line) => {
    if (/^```/.test(line)) { fenced = !fenced; return false; }
    return !fenced;
  });
}

// GitHub's anchor for each heading: lower case, punctuation dropped, spaces as hyphens, and -1, -2
// after a repeated one.
function anchors(page) {
  const seen = new Map();
  const result = new Set();
  for (const line of prose(fs.readFileSync(path.join(top, page), 'utf8'))) {
    const heading = /^#{1,6} (.*)$/.exec(line);
    if (!heading) continue;
    const slug = heading[1].trim().toLowerCase().replace(/[^\p{L}\p{N}\s_-]/gu, '').replace(/\s/g, '-');
    const count = seen.get(slug) || 0;
    seen.set(slug, count + 1);
    result.add(count ? `${slug}-${count}` : slug);
  }
  return result;
}

let failed = 0;
let links = 0;
for (const page of pages) {
  const lines = prose(fs.readFileSync(path.join(top, page), 'utf8'));
  lines.forEach((line) => {
    for (const [, target] of line.replace(/`[^`]*`/g, '').matchAll(/\]\(([^)\s]+)\)/g)) {
      if (/^[a-z]+:/.test(target)) continue;
      links++;
      const [file, anchor] = target.split('#');
      const linked = file ? path.normalize(path.join(path.dirname(page), file)) : page;
      if (!fs.existsSync(path.join(top, linked))) {
        console.log(`${page}: ${target}: no such file`); failed++;
      } else if (anchor !== undefined && linked.endsWith('.md') && !anchors(linked).has(anchor)) {
        console.log(`${page}: ${target}: no such heading in ${linked}`); failed++;
      }
    }
  });
}
console.log(`${pages.length} pages, ${links} links, ${failed} broken`);
process.exit(failed ? 1 : 0);
