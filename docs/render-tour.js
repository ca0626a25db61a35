#!/usr/bin/env node
// Writes docs/tour.md, the lab's guided tour for a terminal, from the tour's one data file
// (web/tour.json) and the example memories, with the lab's own functions (web/tour.js). The lab
// runs each command with --json and shows it in its panels; here each step makes its memory.cells
// with a shell command, gives the commands as text-printing runs, and says what to look for in
// that text (the step's "console" notes).
// usage: node docs/render-tour.js          writes docs/tour.md
//        node docs/render-tour.js --check  exits 1 when docs/tour.md is not what it would write
'use strict';
const fs = require('fs');
const path = require('path');
const { exampleFile, tourMemory, tourCommand } = require('../web/tour.js');

const top = path.join(__dirname, '..');
const tour = JSON.parse(fs.readFileSync(path.join(top, 'web', 'tour.json'), 'utf8'));
const examples = new Proxy({}, { get: (_, name) => fs.readFileSync(path.join(top, 'examples', exampleFile(name)), 'utf8') });

function block(language, text) { return ['```' + language, text.replace(/\n$/, ''), '```', '']; }

// The shell command that makes memory.cells: a copy of a whole example, or a here-document.
function memoryCommand(memory) {
  if (memory.text === undefined && !memory.names) return `cp examples/${exampleFile(memory.example)} memory.cells`;
  return `cat > memory.cells <<'EOF'\n${tourMemory(memory, examples)}EOF`;
}

// A command as a terminal user runs it: the text report, not the lab's JSON.
const textCommand = (more) => tourCommand(more).replace(/ --json\b/, '');

function render() {
  const lines = [
    `# ${tour.title}`, '',
    '<!-- Made from web/tour.json by docs/render-tour.js: edit those, then run `node docs/render-tour.js`. -->', '',
    tour.consoleIntro, '',
    ...block('sh', 'export PATH="$PWD/build/bin:$PATH"'),
    'The same steps stand beside the lab\'s controls (`lab.html`, see [lab.md](lab.md)); `lab.html?tour=N` opens step N ' +
    'with its lab.', '',
  ];
  tour.steps.forEach((step, k) => {
    const { memory } = step.lab;
    lines.push(`## ${k + 1}. ${step.title}`, '', step.text.join(' '), '');
    lines.push('memory.cells for this step:', '', ...block('sh', memoryCommand(memory)));
    lines.push(...block('sh', textCommand(step)));
    let current = memory;  // what memory.cells holds now
    for (const more of step.more || []) {
      const wanted = more.memory || memory;
      const reads = more.command.includes('memory.cells');
      if (more.say) lines.push(more.say, '');
      const commands = [];
      if (reads && wanted !== current) {
        commands.push(memoryCommand(wanted));
        current = wanted;
      }
      commands.push(textCommand(more));
      lines.push(...block('sh', commands.join('\n')));
    }
    lines.push(`**Look for:** ${step.console.look}`, '', `**Question:** ${step.question}`, '',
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
