#!/usr/bin/env node
// Writes docs/tour.md, the lab's guided tour for a console, from the tour's one data file
// (web/tour.json) and the example memories, with the lab's own functions (web/tour.js).
// usage: node docs/render-tour.js          writes docs/tour.md
//        node docs/render-tour.js --check  exits 1 when docs/tour.md is not what it would write
'use strict';
const fs = require('fs');
const path = require('path');
const { exampleFile, tourMemory, tourMemoryNote, tourCommand, tourSay } = require('../web/tour.js');

const top = path.join(__dirname, '..');
const tour = JSON.parse(fs.readFileSync(path.join(top, 'web', 'tour.json'), 'utf8'));
const examples = new Proxy({}, { get: (_, name) => fs.readFileSync(path.join(top, 'examples', exampleFile(name)), 'utf8') });

function block(language, text) { return ['```' + language, text.replace(/\n$/, ''), '```', '']; }

function render() {
  const lines = [
    `# ${tour.title}`, '',
    '<!-- Made from web/tour.json by docs/render-tour.js: edit those, then run `node docs/render-tour.js`. -->', '',
    tour.intro, '',
    'The same steps stand beside the lab\'s controls (`lab.html`, see [lab.md](lab.md)); `lab.html?tour=N` opens step N ' +
    'with its lab. Here each step says how to make `memory.cells` and gives the commands; the lab runs them with ' +
    '`--json`, and without it `hopfield` prints the same run as text.', '',
  ];
  tour.steps.forEach((step, k) => {
    const { memory } = step.lab;
    lines.push(`## ${k + 1}. ${step.title}`, '', step.text.join(' '), '');
    if (memory.text === undefined && !memory.names) {
      const file = `examples/${exampleFile(memory.example)}`;
      lines.push(`memory.cells is ${file}:`, '', ...block('sh', `cp ${file} memory.cells`));
    } else {
      const note = memory.text === undefined ? tourMemoryNote(memory) : 'memory.cells';
      lines.push(`${note}:`, '', ...block('text', tourMemory(memory, examples)));
    }
    lines.push(...block('sh', step.command));
    for (const more of step.more || []) {
      if (more.say) lines.push(tourSay(more), '');
      lines.push(...block('sh', tourCommand(more)));
    }
    lines.push(`**Look for:** ${step.look}`, '', `**Question:** ${step.question}`, '',
               '<details><summary>The answer</summary>', '', step.answer, '', '</details>', '');
  });
  return lines.join('\n');
}

const file = path.join(__dirname, 'tour.md');
if (process.argv.includes('--check')) {
  const current = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
  if (current !== render()) {
    console.error('docs/tour.md is not what web/tour.json says: run `node docs/render-tour.js`');
    process.exit(1);
  }
} else {
  fs.writeFileSync(file, render());
}
