// web/run.js as a person at a console uses it: the prompt stands on the console before any input,
// and the result follows the typed line while standard input stays open.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');

const RUNNER = path.join(process.env.PAGE_DIR, 'run.js');
const E2E_DIR = process.env.E2E_DIR;

// Resolves with all output so far once it ends with `wanted`; fails after 10 s.
function readUntil(stream, wanted) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`no "${wanted}" in:\n${text}`)), 10000);
    const take = (chunk) => {
      text += chunk;
      if (text.endsWith(wanted)) {
        clearTimeout(timer);
        stream.off('data', take);
        resolve(text);
      }
    };
    stream.on('data', take);
  });
}

for (const program of ['recall8', 'recall16', 'signrecall']) {
  test(`${program}: prompt first, then the result of the typed line, input still open`, async () => {
    const read = (ending) => fs.readFileSync(path.join(E2E_DIR, program, 'worked_example' + ending), 'latin1');
    const expected = read('.out');
    const prompt = 'Enter Binary Test Pattern:\n';
    const child = spawn(process.execPath, [RUNNER, program], { stdio: ['pipe', 'pipe', 'pipe'] });
    child.stdout.setEncoding('latin1');
    const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));

    const before = await readUntil(child.stdout, prompt);
    assert.equal(before, expected.slice(0, expected.indexOf(prompt) + prompt.length));
    child.stdin.write(read('.in'));
    const after = await readUntil(child.stdout, expected.slice(-12));
    assert.equal(before + after, expected);
    child.stdin.end();
    assert.equal(await exited, 0);
  });
}

test('a reader of standard output that goes away ends neither the run nor its status 0', async () => {
  const child = spawn(process.execPath, [RUNNER, 'recall16'], { stdio: ['pipe', 'pipe', 'pipe'] });
  child.stdout.destroy();
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  child.stdin.end(fs.readFileSync(path.join(E2E_DIR, 'recall16', 'worked_example.in')));
  assert.equal(await exited, 0);
  assert.equal(errors, '');
});
