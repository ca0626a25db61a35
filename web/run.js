#!/usr/bin/env node
// Runs a program's WebAssembly build as a console program: standard input in, standard output
// and standard error out, byte for byte as the native program, and its exit status.
// usage: node run.js recall8|recall16|signrecall
//        node run.js hopfield ARGS...   (its files read with node's file system)
'use strict';
const fs = require('fs');
const path = require('path');
const { runProgram } = require('./program.js');

const name = process.argv[2];
if (!['recall8', 'recall16', 'signrecall', 'hopfield'].includes(name)) {
  process.stderr.write('usage: node run.js recall8|recall16|signrecall|hopfield [ARGS...]\n');
  process.exit(2);
}
const create = require(path.join(__dirname, name + '.js'));

// Output is handed on line by line, and everything before a read, so a prompt stands on the
// console before the program waits; input is read as it comes, so a person can type it.
const pause = new Int32Array(new SharedArrayBuffer(4));
const sleepBriefly = () => Atomics.wait(pause, 0, 0, 10);

function writer(fd) {
  let pending = [];
  let broken = false;  // as for the native program, a reader that went away only makes writes fail
  const flush = () => {
    let bytes = Buffer.from(pending);
    pending = [];
    while (bytes.length && !broken) {
      try {
        bytes = bytes.subarray(fs.writeSync(fd, bytes));
      } catch (error) {
        if (error.code === 'EAGAIN') sleepBriefly();
        else broken = true;
      }
    }
  };
  const put = (byte) => {
    pending.push(byte);
    if (byte === 10) flush();
  };
  return { put, flush };
}
const stdout = writer(1), stderr = writer(2);

const chunk = Buffer.alloc(65536);
let held = 0, next = 0, ended = false;
function stdin(mayWait) {
  if (next === held && !ended && !mayWait) return undefined;
  while (next === held && !ended) {
    stdout.flush();
    stderr.flush();
    try {
      held = fs.readSync(0, chunk, 0, chunk.length, null);
      next = 0;
      ended = held === 0;
    } catch (error) {
      if (error.code === 'EAGAIN') sleepBriefly();  // left non-blocking by whoever started us
      else if (error.code !== 'EINTR') ended = true;
    }
  }
  return ended ? null : chunk[next++];
}

function readFile(name) {
  try {
    return fs.readFileSync(name);
  } catch {
    return null;  // the program says there is no such file, as the native one does
  }
}

const run = runProgram(create, { stdin, stdout: stdout.put, stderr: stderr.put }, process.argv.slice(3), readFile);
stdout.flush();
stderr.flush();
process.exitCode = run.status;
