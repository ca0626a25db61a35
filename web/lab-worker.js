// The lab's long runs (the capacity experiment, the map of a large memory) in Web Workers, one a
// processor core (four at most), so that the page answers while they run; every other run stays on the page's own
// thread (runHopfield, lab-run.js). A worker runs the very same program: hopfield's WebAssembly,
// compiled once by the page and handed over, with the page's own runProgram and runHopfield.
//
// A page opened from disk may not start a worker from a file, so each worker is made from the text
// of those functions.
'use strict';

// What a worker does with a message: { module } keeps the compiled program; { id, args, files,
// stream } is one run, answered with { id, result }, and where stream with { id, line } for each
// line of standard output as it is written.
function hopfieldWorker() {
  onmessage = (event) => {
    const { id, args, files, module, stream } = event.data;
    if (module) createHopfield.wasmCache = { module };
    if (args) postMessage({ id, result: runHopfield(args, files, stream ? (line) => postMessage({ id, line }) : undefined) });
  };
}

const workers = { pool: [], waiting: new Map(), lines: new Map(), next: 0 };

// The workers' script: the program's whole glue (over a megabyte) and the page's runners. Made
// while the page is idle after it opens, its text in one task and its Blob in the next, so that no
// click waits the tens of milliseconds they take; made at once where the first run comes sooner.
function workerText() {
  return ['var _scriptDir;', `var createHopfield = (${createHopfield.toString()});`, runProgram.toString(),
    'const encoder = new TextEncoder();', 'const decoder = new TextDecoder();', runHopfield.toString(),
    `(${hopfieldWorker.toString()})();`].join('\n');
}
function workerUrl(text = workerText()) {
  workers.url ??= URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
  return workers.url;
}
if (typeof requestIdleCallback === 'function') {
  requestIdleCallback(() => {
    if (workers.url) return;
    const text = workerText();
    setTimeout(() => workerUrl(text), 0);
  });
}

function workerPool() {
  if (workers.pool.length) return workers.pool;
  const url = workerUrl();
  const cores = Math.max(1, Math.min(navigator.hardwareConcurrency || 2, 4));
  for (let k = 0; k < cores; k++) {
    const worker = new Worker(url);
    worker.pending = new Set();
    if (createHopfield.wasmCache && createHopfield.wasmCache.module) worker.postMessage({ module: createHopfield.wasmCache.module });
    const answer = (id, result) => {
      worker.pending.delete(id);
      const resolve = workers.waiting.get(id);
      workers.waiting.delete(id);
      workers.lines.delete(id);
      resolve(result);
    };
    worker.onmessage = (event) => {
      const { id, line, result } = event.data;
      if (line !== undefined) workers.lines.get(id)?.(line);
      else answer(id, result);
    };
    // Should the program itself fail in a worker, its runs end with that message, not silence.
    worker.onerror = (event) => {
      event.preventDefault();
      for (const id of [...worker.pending]) answer(id, { status: 1, stdout: '', stderr: `hopfield stopped in a worker: ${event.message}` });
    };
    workers.pool.push(worker);
  }
  return workers.pool;
}

// One run in the worker with the least to do: a Promise of what runHopfield gives; onLine, where
// given, hears each line of its standard output as the program writes it.
function runHopfieldInWorker(args, files = {}, onLine = undefined) {
  const worker = workerPool().reduce((least, w) => (w.pending.size < least.pending.size ? w : least));
  const id = workers.next++;
  worker.pending.add(id);
  if (onLine) workers.lines.set(id, onLine);
  return new Promise((resolve) => {
    workers.waiting.set(id, resolve);
    worker.postMessage({ id, args, files, stream: Boolean(onLine) });
  });
}

