// Running a program: one call of runProgram is one whole run of one of the programs' WebAssembly
// builds, as a console runs it. The page and run.js (the console runner) both run programs here.
//
// create is the program's factory (createRecall8, createRecall16, createSignrecall or
// createHopfield, defined by its script); args are the command-line arguments and readFile(name)
// gives a file's bytes or null (hopfield's). console holds three byte functions: stdin(wait) gives the next input byte, null at
// the end of the input, or, when wait is false, undefined if no byte is there yet; stdout(byte)
// and stderr(byte) take what the program writes. The result is
// the exit status and the test pattern as the program read it: all its values (the ones no read
// filled are 0) and how many were read.
'use strict';

function runProgram(create, console, args = [], readFile = () => null) {
  const run = { status: null, testPattern: null, read: 0 };
  create.wasmCache = create.wasmCache || {};
  create({
    wasmCache: create.wasmCache,
    arguments: args,
    readFile,
    stdin: console.stdin,
    stdout: console.stdout,
    stderr: console.stderr,
    onTestPattern(values, read) {
      run.testPattern = values;
      run.read = read;
    },
    // main has returned (or exit was called): keep the status, and unwind as the runtime expects.
    quit(status, toThrow) {
      run.status = status;
      throw toThrow;
    },
  });
  return run;
}

// Runs the program on a whole input text, as a pipe would hand it over; returns the run with
// everything it wrote, as text.
function runOnText(create, text, args = [], readFile = () => null) {
  const input = new TextEncoder().encode(text);
  const stdout = [], stderr = [];
  let next = 0;
  const run = runProgram(create, {
    stdin: () => (next < input.length ? input[next++] : null),
    stdout: (byte) => stdout.push(byte),
    stderr: (byte) => stderr.push(byte),
  }, args, readFile);
  const decoder = new TextDecoder();
  run.stdout = decoder.decode(new Uint8Array(stdout));
  run.stderr = decoder.decode(new Uint8Array(stderr));
  return run;
}

if (typeof module === 'object') module.exports = { runProgram, runOnText };
