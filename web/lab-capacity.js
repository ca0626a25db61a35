// The lab's capacity panel: the classic experiment for each rule chosen, its counts run in the
// Web Workers, the plot growing as they come back.
'use strict';

// One run per pattern count, in the workers, so that the page answers meanwhile; the plot grows as
// the counts come back (in whatever order), and is done when all have.
let capacityRun = 0;
document.getElementById('capacity-run').addEventListener('click', () => {
  const s = settings();
  const neurons = String(Math.max(1, Number($('capacity-neurons').value) || 1));
  const [from, to, step = 1] = $('capacity-count').value.split(':').map(Number);
  const rules = [...document.querySelectorAll('[name=capacity-rule]:checked')].map((box) => box.value);
  // A sequence's capacity is measured as its cycle plays, one sync step after another; sparse
  // patterns (an activity other than 1/2) run in 0/1 states, and not for the rules that take
  // -1/+1 states only or move on.
  const sparse = s.activity !== 0.5;
  const options = (rule, count) => ['capacity', '--neurons', neurons, '--count', count, '--trials', $('capacity-trials').value,
    '--noise', $('capacity-noise').value,
    ...settingOptions({ ...s, rule, update: rule === 'sequence' ? 'sync' : s.update, states: sparse ? 'binary' : s.states }),
    ...(sparse ? ['--activity', String(s.activity)] : []), '--json'];
  $('capacity-command').textContent = commandLine(options(rules[0] || 'hebb', $('capacity-count').value));
  const jobs = [], rows = Object.fromEntries(rules.map((rule) => [rule, []]));
  if (!(from >= 1 && to >= from && step >= 1)) {
    const check = runHopfield(options(rules[0] || 'hebb', $('capacity-count').value), {});
    $('capacity-progress').textContent = check.stderr.trim();
    return;
  }
  for (const rule of rules) for (let count = from; count <= to; count += step) jobs.push([rule, count]);
  // The largest counts take longest: they go first, so that the workers finish together.
  jobs.sort((a, b) => b[1] - a[1]);
  let reference = null, left = jobs.length, failed = false;
  $('capacity-progress').textContent = `Running ${jobs.length} counts…`;
  const begun = performance.now(), run = ++capacityRun;
  const done = () => {
    performance.measure('capacity-done', { start: begun });
    $('capacity-progress').textContent = 'Done.';
    $('capacity').dataset.rows = JSON.stringify(rows[rules[0]] || []);
    $('capacity').dataset.rules = JSON.stringify(rows);
  };
  const arrived = (rule, count, result) => {
    if (run !== capacityRun || failed) return;  // a newer experiment was started, or this one failed
    if (result.status !== 0) { failed = true; $('capacity-progress').textContent = result.stderr.trim(); return; }
    rows[rule].push(...result.json.rows);
    rows[rule].sort((a, b) => a.patterns - b.patterns);
    reference = { ...reference, ...result.json.reference };  // the sequence rule's runs add its own load
    left--;
    $('capacity-progress').textContent = `${rule}: ${count} patterns done (${jobs.length - left} of ${jobs.length})`;
    linePlot($('capacity').querySelector('svg'), rules.flatMap((r) => [
      { label: `${r} recalled`, points: rows[r].map((row) => [row.load, row.recalled]), dash: '' },
      { label: `${r} overlap`, points: rows[r].map((row) => [row.load, row.overlap]), dash: '5 3' },
    ]).filter((line) => line.points.length), {
      xLabel: 'load P/N', yRange: [0, 1],
      marks: [{ x: reference.classic, label: '0.138' }, { x: reference.half_ln, label: '1/(2 ln N)' }, { x: reference.quarter_ln, label: '1/(4 ln N)' },
        ...(reference.sequence ? [{ x: reference.sequence, label: '0.269 (sequence)' }] : []),
        // 1/(2 a |ln a|) is marked where it falls among the loads run, not far past them.
        ...(reference.sparse && reference.sparse <= 1.2 * Math.max(...rules.flatMap((r) => rows[r].map((row) => row.load)))
          ? [{ x: reference.sparse, label: '1/(2a|ln a|)' }] : [])],
    });
    if (left === 0) done();
  };
  $('capacity').dataset.rows = '[]';
  if (jobs.length === 0) { done(); return; }
  for (const [rule, count] of jobs) runHopfieldInWorker(options(rule, `${count}:${count}`), {}).then((result) => arrived(rule, count, result));
});
