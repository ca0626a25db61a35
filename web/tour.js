// The guided tour beside the lab: its steps come from tour.json (TOUR, put into tour-data.js by the
// build), one shown at a time, its number in the address (?tour=N). A step's Try it is a link into
// the lab (the share link, lab-share.js), so the lab sets itself and recalls as for any link.
'use strict';

// An example's file: a name alone is a pattern file (.cells); an image file is named with its
// extension (handwritten-digits.pgm). The lab's examples are keyed by the name without it.
const exampleFile = (example) => (/\.\w+$/.test(example) ? example : `${example}.cells`);
const exampleName = (example) => example.replace(/\.\w+$/, '');

// A step's memory as a pattern file: an example whole, some of its patterns by name, or the text.
function tourMemory(memory, examples) {
  if (memory.text !== undefined) return memory.text;
  const file = examples[exampleName(memory.example)];
  if (!memory.names) return file;
  const blocks = new Map();
  let current = null;
  for (const line of file.split('\n')) {
    if (line.startsWith('!Name: ')) blocks.set(current = line.slice(7), []);
    else if (line && !line.startsWith('!') && current !== null) blocks.get(current).push(line);
  }
  return memory.names.map((name) => `!Name: ${name}\n${blocks.get(name).join('\n')}\n`).join('\n');
}

// Where memory.cells comes from, in words for a console user.
function tourMemoryNote(memory) {
  if (memory.text !== undefined) return "memory.cells: the lab's Download memory.cells";
  const file = `examples/${exampleFile(memory.example)}`;
  return memory.names ? `memory.cells: the patterns ${memory.names.join(', ')} of ${file}, in that order` : `memory.cells: ${file}`;
}

// The lab a step sets: the share link's fields.
function tourState(step, examples) {
  const { memory, ...settings } = step.lab;
  return { patterns: tourMemory(memory, examples), ...settings };
}

// A console command of a step; one run for each stored pattern it names as a loop of the shell.
function tourCommand(more) {
  if (!more.each) return more.command;
  return `for x in ${more.each.join(' ')}; do ${more.command.replace('{}', '"$x"')} | tail -n 1; done`;
}

// What a further command shows, with its own memory named when it has one.
function tourSay(more) {
  return more.memory ? more.say.replace(/:?$/, ` (${tourMemoryNote(more.memory)}):`) : more.say;
}

if (typeof module === 'object') module.exports = { exampleFile, tourMemory, tourMemoryNote, tourState, tourCommand, tourSay };

if (typeof document === 'object') {
  const panel = document.getElementById('tour');
  const element = (name, attributes = {}, ...children) => {
    const e = document.createElement(name);
    for (const [key, value] of Object.entries(attributes)) {
      if (key === 'className') e.className = value;
      else e.setAttribute(key, value);
    }
    e.append(...children);
    return e;
  };
  const count = TOUR.steps.length;
  const current = () => Math.min(count, Math.max(1, Number(new URLSearchParams(location.search).get('tour')) || 1));
  const tryLink = (index) => `?tour=${index + 1}${stateToHash(tourState(TOUR.steps[index], EXAMPLES))}`;

  // The capacity, map, beta sweep, phase and Boltzmann runs a step asks for, with the lab's own buttons; the
  // panel is brought into sight when asked for by its button, not when it runs as a step opens.
  function runMore(more, scroll = true) {
    const into = (id) => { if (scroll) document.getElementById(id).scrollIntoView({ block: 'start' }); };
    if (more.capacity) {
      const c = more.capacity;
      document.getElementById('capacity-neurons').value = c.neurons;
      document.getElementById('capacity-count').value = c.count;
      document.getElementById('capacity-trials').value = c.trials;
      document.getElementById('capacity-noise').value = c.noise;
      for (const box of document.querySelectorAll('[name=capacity-rule]')) box.checked = c.rules.includes(box.value);
      document.getElementById('capacity-activities').value = (c.activities || []).join(', ');
      // The dense rule's degree is the lab's own setting: the step's, where it names one.
      if (c.degree) document.getElementById('degree').value = c.degree;
      document.getElementById('capacity-run').click();
      into('capacity-heading');
    } else if (more.map) {
      document.getElementById('map-run').click();
      into('map-heading');
    } else if (more.sweep) {
      document.getElementById('beta-run').click();
      into('beta-heading');
    } else if (more.compare) {
      compareAt(more.compare.temperature);
      into('compare');
    } else if (more.phase) {
      const p = more.phase;
      for (const [id, value] of [['phase-neurons', p.neurons], ['phase-load', p.load], ['phase-temperature', p.temperature],
                                 ['phase-trials', p.trials], ['phase-sweeps', p.sweeps]]) document.getElementById(id).value = value;
      document.getElementById('phase-run').click();
      into('phase-heading');
    } else if (more.boltzmann) {
      const b = more.boltzmann;
      document.getElementById('boltzmann-data').value = b.data;
      for (const key of ['hidden', 'connect', 'method', 'epochs', 'rate']) document.getElementById(`boltzmann-${key}`).value = b[key];
      document.getElementById('boltzmann-run').click();
      into('boltzmann-heading');
    }
  }

  function copyButton(code, label) {
    const copy = element('button', { type: 'button', 'aria-label': label }, 'Copy');
    copy.addEventListener('click', () => navigator.clipboard?.writeText(code.textContent));
    return copy;
  }

  const steps = TOUR.steps.map((step, index) => {
    const number = index + 1;
    const article = element('article', { 'data-step': String(number), 'aria-labelledby': `tour-title-${number}` });
    article.hidden = true;
    const answer = element('p', { id: `tour-answer-${number}`, className: 'answer' }, step.answer);
    answer.hidden = true;
    const show = element('button', { type: 'button', 'aria-expanded': 'false', 'aria-controls': answer.id }, 'Show the answer');
    show.addEventListener('click', () => {
      answer.hidden = !answer.hidden;
      show.setAttribute('aria-expanded', String(!answer.hidden));
      show.textContent = answer.hidden ? 'Show the answer' : 'Hide the answer';
    });
    const tryIt = element('a', { className: 'try', href: tryLink(index) }, 'Try it: set the lab and run');
    tryIt.addEventListener('click', (event) => {
      // Within the page (this step's lab, another's hash) the lab opens on the hashchange, and the
      // step's experiment runs after it; a new page runs it as it loads (below).
      afterTheLabOpens(number);
      // The address holds this very lab already (the drawing may have changed since): open it again.
      if (tryIt.href === location.href) {
        event.preventDefault();
        window.dispatchEvent(new HashChangeEvent('hashchange'));
      }
      // On a narrow screen the run is far below; bring its end into sight.
      setTimeout(() => document.getElementById('end').scrollIntoView({ block: 'nearest' }), 0);
    });
    const command = element('code', { className: 'command' }, step.command);
    article.append(
      element('h3', { id: `tour-title-${number}` }, `${number}. ${step.title}`),
      element('p', {}, step.text.join(' ')),
      element('p', {}, tryIt),
      element('p', { className: 'look' }, element('strong', {}, 'Look for: '), step.look),
      element('p', { className: 'question' }, element('strong', {}, 'Question: '), step.question, ' ', show),
      answer,
      element('p', { className: 'console' }, 'In a terminal (', tourMemoryNote(step.lab.memory), '):'),
      element('p', { className: 'command-line' }, command, ' ', copyButton(command, `Copy the command of step ${number}`)),
    );
    for (const more of step.more || []) {
      const code = element('code', { className: 'also' }, tourCommand(more));
      const line = element('p', { className: 'command-line' }, code, ' ', copyButton(code, 'Copy this command'));
      if (more.say) article.append(element('p', { className: 'console' }, tourSay(more)));
      article.append(line);
      if (more.capacity || more.map || more.sweep || more.phase || more.compare || more.boltzmann) {
        const label = more.capacity ? 'Run the experiment in the lab' : more.map ? 'Map all states in the lab'
          : more.sweep ? 'Sweep β in the lab' : more.compare ? 'Run it beside in the lab'
            : more.boltzmann ? 'Learn the data in the lab' : 'Map the phases in the lab';
        const run = element('button', { type: 'button' }, label);
        run.addEventListener('click', () => runMore(more));
        line.append(' ', run);
      }
    }
    return article;
  });

  const position = element('p', { className: 'position', 'aria-live': 'polite' });
  const previous = element('button', { type: 'button' }, '◀ Previous');
  const next = element('button', { type: 'button' }, 'Next ▶');
  function show(number) {
    steps.forEach((article, k) => { article.hidden = k !== number - 1; });
    position.textContent = `Step ${number} of ${count}`;
    previous.disabled = number === 1;
    next.disabled = number === count;
  }
  function go(number) {
    history.replaceState(null, '', `?tour=${number}${location.hash}`);
    show(number);
  }
  previous.addEventListener('click', () => go(current() - 1));
  next.addEventListener('click', () => go(current() + 1));
  panel.append(element('p', {}, TOUR.intro), element('nav', { className: 'row', 'aria-label': 'Tour steps' }, previous, position, next), ...steps);
  show(current());

  // A step opened from its link shows its key figure at once: the capacity plot, the map, the β
  // sweep, the phase diagram or the Boltzmann machine's learning that the step is about runs as
  // the step opens, not a button later.
  function runExperiment(number) {
    const more = (TOUR.steps[number - 1].more || []).find((m) => m.capacity || m.map || m.sweep || m.phase || m.compare || m.boltzmann);
    if (more) runMore(more, false);
  }
  // A lab opened by a change of the hash alone opens on the hashchange: the experiment runs after it.
  function afterTheLabOpens(number) {
    window.addEventListener('hashchange', () => setTimeout(() => runExperiment(number), 0), { once: true });
  }
  // An address with a step but no lab of its own opens the step's lab. The lab has written its
  // default into the address by now; the address as opened is the navigation's.
  const opened = new URL(performance.getEntriesByType('navigation')[0]?.name || location.href);
  if (opened.searchParams.has('tour') && !opened.hash.startsWith('#lab=')) {
    // Only the hash changes: the lab opens on the hashchange, and the experiment after it.
    afterTheLabOpens(current());
    location.replace(tryLink(current() - 1));
  } else if (opened.searchParams.has('tour')) {
    runExperiment(current());
  }
}
