// The lab's capacity panel: the classic experiment for each rule chosen (and each activity listed),
// its counts run in the Web Workers, the plot growing as they come back.
'use strict';

// The activities to compare, from the panel's list ("0.5, 0.1, 0.05"); empty: the memory's own.
function capacityActivities(memoryActivity) {
  const listed = $('capacity-activities').value.split(/[\s,]+/).filter(Boolean).map(Number);
  return listed.length ? listed : [memoryActivity];
}

// One run per pattern count, in the workers, so that the page answers meanwhile; the plot grows as
// the counts come back (in whatever order), and is done when all have.
let capacityRun = 0;
document.getElementById('capacity-run').addEventListener('click', () => {
  const s = settings();
  const neurons = String(Math.max(1, Number($('capacity-neurons').value) || 1));
  const [from, to, step = 1] = $('capacity-count').value.split(':').map(Number);
  const rules = [...document.querySelectorAll('[name=capacity-rule]:checked')].map((box) => box.value);
  const activities = capacityActivities(s.activity);
  // A sequence's capacity is measured as its cycle plays, one sync step after another; sparse
  // patterns (an activity other than 1/2, or the covariance rule's) run in 0/1 states, and not
  // for the rules that take -1/+1 states only or move on.
  const options = (rule, activity, count) => {
    const sparse = activity !== 0.5;
    return ['capacity', '--neurons', neurons, '--count', count, '--trials', $('capacity-trials').value,
      '--noise', $('capacity-noise').value,
      ...settingOptions({ ...s, rule, update: rule === 'sequence' ? 'sync' : s.update, states: sparse ? 'binary' : s.states }),
      ...(sparse ? ['--activity', String(activity)] : []), '--json'];
  };
  // Each line of the plot: a rule at an activity, named by what varies (the rule, the activity or
  // both) so that the labels stay short, with a colour of its own in both plots.
  const name = (rule, activity) => [rules.length > 1 || activities.length === 1 ? rule : '', activities.length > 1 ? `a=${activity}` : '']
    .filter(Boolean).join(' ');
  const series = rules.flatMap((rule) => activities.map((activity) => ({ rule, activity, name: name(rule, activity) })))
    .map((line, k) => ({ ...line, colour: PALETTE[k % PALETTE.length] }));
  const first = series[0] || { rule: 'hebb', activity: s.activity };
  // Each line of the plot has its command, a line of its own.
  $('capacity-command').textContent = (series.length ? series : [first])
    .map((line) => commandLine(options(line.rule, line.activity, $('capacity-count').value))).join('\n');
  const jobs = [], rows = Object.fromEntries(series.map((line) => [line.name, []])), references = {};
  const badActivity = activities.find((a) => !(a > 0 && a < 1));
  if (!(from >= 1 && to >= from && step >= 1) || badActivity !== undefined) {
    const check = runHopfield(options(first.rule, badActivity ?? first.activity, $('capacity-count').value), {});
    $('capacity-progress').textContent = check.stderr.trim();
    return;
  }
  for (const line of series) for (let count = from; count <= to; count += step) jobs.push([line, count]);
  // The largest counts take longest: they go first, so that the workers finish together.
  jobs.sort((a, b) => b[1] - a[1]);
  let left = jobs.length, failed = false;
  $('capacity-progress').textContent = `Running ${jobs.length} counts…`;
  const begun = performance.now(), run = ++capacityRun;
  const done = () => {
    performance.measure('capacity-done', { start: begun });
    $('capacity-progress').textContent = 'Done.';
    $('capacity').dataset.rows = JSON.stringify(rows[series[0]?.name] || []);
    $('capacity').dataset.rules = JSON.stringify(rows);
  };
  const arrived = (line, count, result) => {
    if (run !== capacityRun || failed) return;  // a newer experiment was started, or this one failed
    if (result.status !== 0) { failed = true; $('capacity-progress').textContent = result.stderr.trim(); return; }
    rows[line.name].push(...result.json.rows);
    rows[line.name].sort((a, b) => a.patterns - b.patterns);
    // The sequence rule's runs add its own load, sparse ones theirs for their activity.
    references[line.activity] = { ...references[line.activity], ...result.json.reference };
    const reference = Object.values(references)[0];
    left--;
    $('capacity-progress').textContent = `${line.name}: ${count} patterns done (${jobs.length - left} of ${jobs.length})`;
    const loads = series.flatMap((l) => rows[l.name].map((row) => row.load));
    // Each line's recalled (solid), overlap (dashed) and stable fraction (dotted); hebb's rows come
    // with the one-step formula's stable fraction, drawn thin and grey beside the measured one. The
    // marks are the loads a line is read against: 0.138 for the discrete rules, and the sequence's
    // and sparse patterns' own; the sparse mark only where it falls among the loads run.
    const sparseMarks = Object.entries(references).filter(([, r]) => r.sparse && r.sparse <= 1.2 * greatest(loads))
      .map(([a, r]) => ({ x: r.sparse, label: activities.length > 1 ? `1/(2a|ln a|), a=${a}` : '1/(2a|ln a|)' }));
    const dense = series.some((l) => l.activity === 0.5 && l.rule !== 'covariance');
    // The dense rule's scaling law, N^(n-1) / (2 (2n-3)!! ln N) patterns, where it falls among the loads.
    const denseLaw = reference.dense && reference.dense <= 1.2 * greatest(loads) ? [{ x: reference.dense, label: 'N^(n−1)/(2(2n−3)!! ln N)' }] : [];
    // Gardner's bound at the perceptron's margin: the most any weights hold (2 at margin 0).
    const gardner = series.some((l) => l.rule === 'perceptron') && reference.gardner && !sparseMarks.length
      ? [{ x: reference.gardner, label: s.margin > 0 ? `α_c(κ=${s.margin})` : '2 (Gardner)' }] : [];
    // Thinned connections: 2/pi patterns a connection kept, at P/N = 2c/pi; clipped hebb's 0.10.
    const diluted = reference.dilute && s.connections < 1 ? [{ x: reference.dilute * s.connections, label: '2/π per connection' }] : [];
    const clipped = reference.clipped ? [{ x: reference.clipped, label: '0.10 (clipped)' }] : [];
    const marks = [...gardner, ...diluted, ...clipped, ...(dense ? [{ x: reference.classic, label: '0.138' }] : []),
      ...(reference.sequence ? [{ x: reference.sequence, label: '0.269 (sequence)' }] : []), ...sparseMarks, ...denseLaw];
    linePlot($('capacity').querySelector('svg'), series.flatMap((l) => [
      { label: `${l.name} recalled`, points: rows[l.name].map((row) => [row.load, row.recalled]), dash: '', colour: l.colour },
      { label: `${l.name} overlap`, points: rows[l.name].map((row) => [row.load, row.overlap]), dash: '5 3', colour: l.colour },
      { label: `${l.name} stable`, points: rows[l.name].map((row) => [row.load, row.stable]), dash: '1 3', colour: l.colour },
      { label: 'one-step formula', points: rows[l.name].filter((row) => row.one_step !== undefined).map((row) => [row.load, row.one_step]),
        dash: '', colour: FORMULA_GREY },
      // The perceptron's rows learned (dash-dot), beside Cover's chance that a row can be, in grey.
      { label: `${l.name} rows learned`, points: rows[l.name].filter((row) => row.learned !== undefined).map((row) => [row.load, row.learned]),
        dash: '8 3 1 3', colour: l.colour },
      { label: 'Cover', points: rows[l.name].filter((row) => row.cover !== undefined).map((row) => [row.load, row.cover]),
        dash: '', colour: FORMULA_GREY },
    ]).filter((l) => l.points.length), {
      xLabel: 'load P/N', yRange: [0, 1], xRange: [0, roundUp(greatest([...loads, ...marks.map((m) => m.x)]))], marks,
    });
    plotInformation(series.filter((l) => rows[l.name].some((row) => row.information !== undefined)).map((l) => [l, rows[l.name]]),
      references);
    noteOffChart(references, loads);
    if (left === 0) done();
  };
  $('capacity').dataset.rows = '[]';
  $('capacity-information').hidden = true;
  $('capacity-note').textContent = '';
  if (jobs.length === 0) { done(); return; }
  for (const [line, count] of jobs) {
    runHopfieldInWorker(options(line.rule, line.activity, `${count}:${count}`), {}).then((result) => arrived(line, count, result));
  }
});

// Sparse rows' bits a weight, a line for each rule and activity against the load, and Gardner's
// bound for each activity drawn across at its height: the axis reaches the bounds it names, so
// that how far below them a rule stays is seen, not only said.
function plotInformation(lines, references) {
  const figure = $('capacity-information');
  figure.hidden = lines.length === 0;
  if (figure.hidden) return;
  const loads = lines.flatMap(([, rows]) => rows.map((row) => row.load)), right = roundUp(greatest(loads));
  const activities = [...new Set(lines.map(([line]) => line.activity))].filter((a) => references[a]?.gardner_bits !== undefined);
  const gardner = activities.map((a) => ({ label: activities.length > 1 ? `Gardner a=${a}` : 'Gardner',
    points: [[0, references[a].gardner_bits], [right, references[a].gardner_bits]], dash: '4 3',
    colour: lines.find(([line]) => line.activity === a)[0].colour }));
  const top = greatest([...lines.flatMap(([, rows]) => rows.map((row) => row.information)), ...gardner.map((g) => g.points[0][1])]);
  linePlot(figure.querySelector('svg'), [...lines.map(([line, rows]) => ({
    label: `${line.name} bits`, points: rows.map((row) => [row.load, row.information]), dash: '', colour: line.colour })), ...gardner], {
    xLabel: 'load P/N', xRange: [0, right], yRange: [0, roundUp(top)],
  });
  const bounds = [...new Set(lines.map(([line]) => line.activity))].filter((a) => references[a]?.gardner_bits !== undefined)
    .map((a) => `${references[a].gardner_bits.toFixed(3)} bits (${references[a].gardner.toFixed(2)} patterns a neuron) at a = ${a}`);
  $('capacity-bound').textContent = `No weights hold more than ${bounds.join('; ')}: Gardner's bound, dashed.`;
}

// The references that fall past the loads run, named with their values: 1/(2a|ln a|), the load up
// to which sparse patterns are stored as a -> 0 (and why a memory of this size stays so far below
// it), and the dense rule's scaling law.
function noteOffChart(references, loads) {
  const law = Object.values(references).find((r) => r.dense && r.dense > 1.2 * greatest(loads));
  const dense = law ? `Off this chart, the dense memory's scaling law N^(n−1)/(2(2n−3)!! ln N): a load of ${format(law.dense, 3)}, ` +
    'the patterns it recalls exactly as N grows; the loads run here are below it. ' : '';
  // (At a = 1/2 there is no sparseness for the limit to speak of.)
  const past = Object.entries(references).filter(([a, r]) => Number(a) < 0.5 && r.sparse && r.sparse > 1.2 * greatest(loads))
    .sort(([a], [b]) => Number(a) - Number(b));
  $('capacity-note').textContent = dense + (past.length === 0 ? ''
    : `Off this chart, 1/(2a|ln a|): ${past.map(([a, r]) => `${format(r.sparse, 3)} at a = ${a}`).join(', ')}. ` +
      'It is a limit as a → 0 in a large memory: at these activities |ln a| is only 2 to 3, and a pattern of a few hundred ' +
      'cells has only tens of them on, so the other patterns\' crosstalk is wide beside a pattern\'s own signal, and the ' +
      'memory stays well below the limit.');
}
