// Running hopfield for the lab: its command line, its two files (the memory and the start drawing)
// handed in by name, and its JSON answer. The command line is also what the page shows, so the
// learner can run the very same thing in a terminal with the two downloaded files.
'use strict';

const encoder = new TextEncoder();
const decoder = new TextDecoder();

// One run: { status, stdout, stderr, json (parsed, when stdout is JSON) }. onLine, where given,
// hears each line of standard output as the program writes it (a learning curve as it grows).
function runHopfield(args, files, onLine) {
  const out = [], err = [];
  let lineStart = 0;
  const run = runProgram(createHopfield, {
    stdin: () => null,
    stdout: (byte) => {
      out.push(byte);
      if (byte === 10 && onLine) {
        onLine(decoder.decode(new Uint8Array(out.slice(lineStart, out.length - 1))));
        lineStart = out.length;
      }
    },
    stderr: (byte) => err.push(byte),
  }, args, (name) => (name in files ? encoder.encode(files[name]) : null));
  const result = { status: run.status, stdout: decoder.decode(new Uint8Array(out)), stderr: decoder.decode(new Uint8Array(err)) };
  if (result.status === 0 && result.stdout.startsWith('{')) result.json = JSON.parse(result.stdout);
  return result;
}

// The rules whose learned weight matrix can be clipped or thinned.
function matrixRule(rule) { return rule !== 'sequence' && ruleHas(rule, 'weights'); }

// The options that shape the learned weights, for the weights subcommand: the rule and its own,
// clipped or thinned weights (the seed draws the connections kept).
function weightOptions(settings) {
  const options = ['--rule', settings.rule];
  if (settings.rule === 'dense') options.push('--degree', String(settings.degree));
  if (settings.rule === 'perceptron' && settings.margin > 0) options.push('--margin', String(settings.margin));
  if (matrixRule(settings.rule)) {
    if (settings.clip) options.push('--clip');
    if (settings.connections < 1) options.push('--connections', String(settings.connections), '--dilution', settings.dilution, '--seed', String(settings.seed));
  }
  return options;
}

// The settings' options, each written out, as the command line shows them.
function settingOptions(settings) {
  // The continuous memory has beta where the others have their update, tie and states.
  if (settings.rule === 'modern') {
    return ['--rule', 'modern', '--beta', String(settings.beta), '--max-steps', String(settings.maxSteps), '--seed', String(settings.seed)];
  }
  const options = ['--rule', settings.rule];
  if (settings.rule === 'dense') options.push('--degree', String(settings.degree));
  if (settings.rule === 'perceptron' && settings.margin > 0) options.push('--margin', String(settings.margin));
  // Clipped or thinned weights, for the rules that learn a matrix and run it as it is.
  if (matrixRule(settings.rule)) {
    if (settings.clip) options.push('--clip');
    if (settings.connections < 1) options.push('--connections', String(settings.connections), '--dilution', settings.dilution);
  }
  // The covariance rule's states are 0/1, whatever the states control says.
  options.push('--update', settings.update, '--tie', settings.tie, '--states', settings.rule === 'covariance' ? 'binary' : settings.states,
               '--max-steps', String(settings.maxSteps), '--seed', String(settings.seed));
  return options;
}

// recall from the drawing (start.cells) or a stored pattern by name, k cells flipped, at the
// settings' temperature, with held notes where hebb has them.
function recallArguments(settings, start, flips, pinned = false) {
  const from = start === 'drawing' ? ['--start', 'start.cells'] : ['--start', start];
  // Noisy neurons for the rules that have a temperature; none at 0, the deterministic dynamics.
  const noisy = settings.temperature > 0 && ruleHas(settings.rule, 'noise')
    ? ['--temperature', String(settings.temperature)] : [];
  const held = settings.rule === 'hebb' && settings.sequence > 0 ? ['--sequence', String(settings.sequence), '--delay', String(settings.delay)] : [];
  const threshold = settings.rule === 'covariance' && settings.threshold !== null && settings.threshold !== undefined
    ? ['--threshold', String(settings.threshold)] : [];
  const clamp = pinned ? ['--clamp', 'clamp.cells'] : [];
  return ['recall', '--patterns', 'memory.cells', ...from, '--flip', String(flips), ...settingOptions(settings), ...threshold, ...held, ...noisy,
    ...clamp, '--json'];
}

// As a shell would take it: words with anything but plain characters in single quotes.
function commandLine(args) {
  return ['hopfield', ...args].map((word) => (/^[\w.:=/+-]+$/.test(word) ? word : `'${word.replace(/'/g, `'\\''`)}'`)).join(' ');
}

if (typeof module === 'object') module.exports = { runHopfield, settingOptions, recallArguments, commandLine, matrixRule, weightOptions };
