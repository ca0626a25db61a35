// The lab's phase-diagram panel: the overlap that noisy runs keep with a stored pattern, over load
// and temperature, as a heat map filled in load by load from the Web Workers, with the theory's
// retrieval boundary and T_g = 1 + sqrt(load) drawn over it, temperature up as the textbooks draw it. Each load is one run of hopfield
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

// The heat map as the textbooks draw it: one cell a point, load across and temperature up, gray
// from white (overlap 0) to black (1) with its colour bar; the theory's retrieval boundary T_M as
// a red line, T_g = 1 + sqrt(load) dashed, and the three phases named where the map reaches them.
function phaseMap(svg, rows) {
  const width = 360, height = 240, left = 44, right = 46, top = 10, bottom = 34;
  svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
  svg.replaceChildren();
  if (rows.length === 0) return;
  const loads = [...new Set(rows.map((r) => r.load))].sort((a, b) => a - b);
  const temperatures = [...new Set(rows.map((r) => r.temperature))].sort((a, b) => a - b);
  const cellWidth = (width - left - right) / loads.length, cellHeight = (height - top - bottom) / temperatures.length;
  // Cell k of the loads from the left; cell k of the temperatures from the bottom (its top edge).
  const x = (k) => left + k * cellWidth, y = (k) => height - bottom - (k + 1) * cellHeight;
  const grey = (overlap) => { const level = Math.round(255 * (1 - Math.max(0, Math.min(1, overlap)))); return `rgb(${level},${level},${level})`; };
  for (const row of rows) {
    svg.append(svgElement('rect', { x: x(loads.indexOf(row.load)), y: y(temperatures.indexOf(row.temperature)),
      width: cellWidth + 0.5, height: cellHeight + 0.5, fill: grey(row.overlap), class: 'phase-cell' }));
  }
  // T_M: above the last temperature at which the theory retrieves, at each load measured so far.
  const boundary = loads.map((load, k) => {
    const retrieving = rows.filter((r) => r.load === load && r.theory > 0).map((r) => temperatures.indexOf(r.temperature));
    const edge = retrieving.length ? y(Math.max(...retrieving)) : height - bottom;
    return `${x(k).toFixed(1)},${edge.toFixed(1)} ${(x(k) + cellWidth).toFixed(1)},${edge.toFixed(1)}`;
  }).join(' ');
  svg.append(svgElement('polyline', { points: boundary, class: 'phase-boundary' }));
  const t0 = temperatures[0], t1 = temperatures[temperatures.length - 1], span = (t1 - t0) || 1;
  const yOf = (t) => height - bottom - cellHeight / 2 - ((t - t0) / span) * (temperatures.length - 1) * cellHeight;
  // T_g where it falls within the temperatures shown (above them, the whole column is below it).
  const glass = loads.map((load, k) => [k, 1 + Math.sqrt(load)]).filter(([, t]) => t <= t1)
    .map(([k, t]) => `${(x(k) + cellWidth / 2).toFixed(1)},${yOf(t).toFixed(1)}`);
  svg.append(svgElement('polyline', { points: glass.join(' '), class: 'phase-glass' }));
  // The temperature axis: its ends, and the round values between that are rows of the map.
  const shown = [t0, t1, ...ticksBetween(t0, t1).filter((t) => temperatures.some((u) => Math.abs(u - t) < 1e-9))];
  for (const t of shown) svg.append(svgElement('text', { x: left - 4, y: yOf(t) + 4, 'text-anchor': 'end', class: t === t0 || t === t1 ? '' : 'tick' }, format(t, 3)));
  for (const [k, load] of [[0, loads[0]], [loads.length - 1, loads[loads.length - 1]]]) {
    svg.append(svgElement('text', { x: x(k) + cellWidth / 2, y: height - bottom + 14, 'text-anchor': 'middle' }, format(load, 3)));
  }
  svg.append(svgElement('text', { x: (left + width - right) / 2, y: height - 4, 'text-anchor': 'middle' }, 'load P/N'));
  svg.append(svgElement('text', { x: 10, y: (top + height - bottom) / 2, 'text-anchor': 'middle',
    transform: `rotate(-90 10 ${(top + height - bottom) / 2})` }, 'temperature T'));
  // The colour bar: the overlap from 0 (white) to 1 (black).
  const barX = width - right + 10, barTop = top + 10, barHeight = height - top - bottom - 20;
  for (let k = 0; k < 10; k++) {
    svg.append(svgElement('rect', { x: barX, y: barTop + (barHeight * k) / 10, width: 10, height: barHeight / 10 + 0.5,
      fill: grey(1 - (k + 0.5) / 10), class: 'phase-bar' }));
  }
  svg.append(svgElement('rect', { x: barX, y: barTop, width: 10, height: barHeight, class: 'phase-bar-frame' }));
  svg.append(svgElement('text', { x: barX + 14, y: barTop + 4 }, '1'));
  svg.append(svgElement('text', { x: barX + 14, y: barTop + barHeight + 4 }, '0'));
  svg.append(svgElement('text', { x: barX + 30, y: barTop + barHeight / 2, 'text-anchor': 'middle', class: 'tick',
    transform: `rotate(-90 ${barX + 30} ${barTop + barHeight / 2})` }, 'overlap'));
  // The phases, each named in a cell of its own where the map shows it: retrieval at the smallest
  // load and temperature where the overlap is near 1; the paramagnetic phase above T_g at the
  // middle load; the spin glass at the largest load, midway up the temperatures where the theory
  // retrieves no more and T is below T_g.
  const at = (load, t) => rows.find((r) => r.load === load && r.temperature === t);
  const name = (text, k, j) => svg.append(svgElement('text', { x: x(k) + cellWidth / 2, y: y(j) + cellHeight / 2 + 4,
    'text-anchor': k === 0 ? 'start' : k === loads.length - 1 ? 'end' : 'middle', class: 'phase-name' }, text));
  if (at(loads[0], t0)?.overlap > 0.5) name('retrieval', 0, 0);
  const middle = Math.floor(loads.length / 2);
  if (t1 > 1 + Math.sqrt(loads[middle])) name('paramagnetic', middle, temperatures.length - 1);
  const last = loads[loads.length - 1];
  const glassy = temperatures.map((t, j) => [t, j]).filter(([t]) => at(last, t)?.theory === 0 && t < 1 + Math.sqrt(last));
  if (loads.length > 1 && glassy.length) name('spin glass', loads.length - 1, glassy[Math.floor(glassy.length / 2)][1]);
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
