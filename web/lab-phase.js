// The lab's phase-diagram panel: the overlap that noisy runs keep with a stored pattern, over load
// and temperature, as a heat map filled in load by load from the Web Workers, with the theory's
// retrieval boundary and T_g = 1 + sqrt(load) drawn over it. Each load is one run of hopfield
// phase; a point draws the same random numbers alone as in the whole grid, so the map is the
// panel's command's own.
'use strict';

// FROM:TO[:STEP] as the command reads it, split into its values as decimal text, so that each
// load can go to a worker of its own; null where the text is no such range (the command then says
// why). Whole units of the finest decimal, as the command counts them.
function decimalRange(text) {
  const parts = text.trim().split(':');
  if (parts.length > 3 || !parts.every((part) => /^(\d+\.?\d*|\.\d+)$/.test(part))) return null;
  const decimals = Math.max(...parts.map((part) => (part.split('.')[1] || '').length));
  const units = parts.map((part) => Math.round(Number(part) * 10 ** decimals));
  const [from, to = from, step = 1] = units;
  if (step <= 0 || to < from || (to - from) / step >= 200) return null;
  const values = [];
  for (let unit = from; unit <= to; unit += step) values.push((unit / 10 ** decimals).toFixed(decimals));
  return values;
}

// The heat map: one cell a point, load across and temperature down, gray from white (overlap 0)
// to black (1); the boundary where the theory stops retrieving as a red line, T_g as a dashed one.
function phaseMap(svg, rows) {
  const width = 360, height = 240, left = 40, right = 10, top = 10, bottom = 34;
  svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
  svg.replaceChildren();
  if (rows.length === 0) return;
  const loads = [...new Set(rows.map((r) => r.load))].sort((a, b) => a - b);
  const temperatures = [...new Set(rows.map((r) => r.temperature))].sort((a, b) => a - b);
  const cellWidth = (width - left - right) / loads.length, cellHeight = (height - top - bottom) / temperatures.length;
  const x = (k) => left + k * cellWidth, y = (k) => top + k * cellHeight;
  for (const row of rows) {
    const level = Math.round(255 * (1 - Math.max(0, Math.min(1, row.overlap))));
    svg.append(svgElement('rect', { x: x(loads.indexOf(row.load)), y: y(temperatures.indexOf(row.temperature)),
      width: cellWidth + 0.5, height: cellHeight + 0.5, fill: `rgb(${level},${level},${level})`, class: 'phase-cell' },
    ));
  }
  // T_M: below the last temperature at which the theory retrieves, at each load measured so far.
  const boundary = loads.map((load, k) => {
    const retrieving = rows.filter((r) => r.load === load && r.theory > 0).map((r) => temperatures.indexOf(r.temperature));
    return `${x(k).toFixed(1)},${y(retrieving.length ? Math.max(...retrieving) + 1 : 0).toFixed(1)} ` +
      `${(x(k) + cellWidth).toFixed(1)},${y(retrieving.length ? Math.max(...retrieving) + 1 : 0).toFixed(1)}`;
  }).join(' ');
  svg.append(svgElement('polyline', { points: boundary, class: 'phase-boundary' }));
  const t0 = temperatures[0], t1 = temperatures[temperatures.length - 1], span = (t1 - t0) || 1;
  // T_g where it falls within the temperatures shown (above them, the whole column is below it).
  const glass = loads.map((load, k) => [k, 1 + Math.sqrt(load)]).filter(([, t]) => t <= t1).map(([k, t]) =>
    `${(x(k) + cellWidth / 2).toFixed(1)},${(top + ((t - t0) / span) * (temperatures.length - 1) * cellHeight + cellHeight / 2).toFixed(1)}`);
  svg.append(svgElement('polyline', { points: glass.join(' '), class: 'phase-glass' }));
  for (const [k, t] of [[0, t0], [temperatures.length - 1, t1]]) {
    svg.append(svgElement('text', { x: left - 4, y: y(k) + cellHeight / 2 + 4, 'text-anchor': 'end' }, format(t, 3)));
  }
  for (const [k, load] of [[0, loads[0]], [loads.length - 1, loads[loads.length - 1]]]) {
    svg.append(svgElement('text', { x: x(k) + cellWidth / 2, y: height - bottom + 14, 'text-anchor': 'middle' }, format(load, 3)));
  }
  svg.append(svgElement('text', { x: (left + width - right) / 2, y: height - 4, 'text-anchor': 'middle' }, 'load P/N →   temperature ↓'));
}

let phaseRun = 0;
document.getElementById('phase-run').addEventListener('click', () => {
  const s = settings();
  const rule = ruleHas(s.rule, 'phase') ? s.rule : 'hebb';
  const options = (load) => ['phase', '--neurons', String(Math.max(1, Number($('phase-neurons').value) || 1)), '--load', load,
    '--temperature', $('phase-temperature').value.trim(), '--trials', $('phase-trials').value, '--sweeps', $('phase-sweeps').value,
    '--rule', rule, '--seed', String(s.seed), '--json'];
  $('phase-command').textContent = commandLine(options($('phase-load').value.trim()).slice(0, -1));
  const loads = decimalRange($('phase-load').value), run = ++phaseRun, begun = performance.now();
  const rows = [];
  $('phase').dataset.rows = '[]';
  phaseMap($('phase').querySelector('svg'), rows);
  if (!loads || !decimalRange($('phase-temperature').value)) {  // the command says what is wrong
    runHopfieldInWorker(options($('phase-load').value.trim()), {}).then((result) => {
      if (run === phaseRun) $('phase-progress').textContent = result.status === 0 ? '' : result.stderr.trim();
    });
    return;
  }
  let left = loads.length, failed = false;
  $('phase-progress').textContent = `Running ${loads.length} loads…`;
  // The largest loads hold the most patterns and take longest: they go first.
  for (const load of [...loads].reverse()) {
    runHopfieldInWorker(options(load), {}).then((result) => {
      if (run !== phaseRun || failed) return;  // a newer diagram was asked for, or this one failed
      if (result.status !== 0) { failed = true; $('phase-progress').textContent = result.stderr.trim(); return; }
      rows.push(...result.json.rows);
      rows.sort((a, b) => a.load - b.load || a.temperature - b.temperature);
      left--;
      $('phase-progress').textContent = left ? `load ${load} done (${loads.length - left} of ${loads.length})` : 'Done.';
      phaseMap($('phase').querySelector('svg'), rows);
      if (left === 0) {
        $('phase').dataset.rows = JSON.stringify(rows);
        performance.measure('phase-done', { start: begun });  // for bench/page.js
      }
    });
  }
});
