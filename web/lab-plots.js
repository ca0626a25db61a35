// Drawing the lab's results: line plots as SVG, weights and patterns on canvases. Every value drawn
// comes from a run of hopfield; these functions only place it.
'use strict';

const SVG = 'http://www.w3.org/2000/svg';
const PALETTE = ['#1f5fa8', '#c0392b', '#2e7d32', '#8e44ad', '#d35400', '#00838f', '#6d4c41', '#ad1457'];
const DASHES = ['', '6 3', '2 3', '8 3 2 3'];
// A theory's curve drawn beside a measured one: thin, grey, there to be read against it.
const FORMULA_GREY = '#7a7f89';

function svgElement(name, attributes, text) {
  const element = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, value);
  if (text !== undefined) element.textContent = text;
  return element;
}

// The least and the greatest of many values: a spread (Math.min(...xs)) runs out of stack past
// about a hundred thousand, as a grid's weights can be.
const least = (xs) => xs.reduce((a, b) => (b < a ? b : a), Infinity);
const greatest = (xs) => xs.reduce((a, b) => (b > a ? b : a), -Infinity);

// A value as a person reads it: whole numbers as they are, others to six significant digits.
const format = (v, digits = 6) => (Number.isInteger(v) ? String(v) : String(Number(v.toPrecision(digits))));

// Round values strictly between low and high, about four of them (steps of 1, 2 or 5 times a power
// of ten), none so near an end that its label would touch the end's.
function ticksBetween(low, high) {
  const span = high - low;
  if (!(span > 0) || !Number.isFinite(span)) return [];
  const rough = span / 4, power = 10 ** Math.floor(Math.log10(rough));
  const step = [1, 2, 5, 10].map((m) => m * power).find((s) => s >= rough);
  const ticks = [];
  for (let k = Math.ceil(low / step); k * step < high; k++) {
    const v = Number((k * step).toPrecision(12));
    if (v - low > 0.12 * span && high - v > 0.12 * span) ticks.push(v);
  }
  return ticks;
}

// The round value at or above v > 0 (1, 1.5, 2, 2.5, 3, 4, 5, 6 or 8 times a power of ten), for an
// axis's end: near the data's, so that the plot is not half empty.
function roundUp(v) {
  if (!(v > 0)) return 1;
  const power = 10 ** Math.floor(Math.log10(v));
  return [1, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10].map((m) => Number((m * power).toPrecision(12))).find((r) => r >= v * (1 - 1e-12));
}

// series: [{ label, points: [[x, y], ...], dash }]; marks: [{ x, label }] drawn as vertical lines.
// xRange and yRange fix an axis's ends; else they are the data's (and the marks').
function linePlot(svg, series, { xLabel, marks = [], xRange, yRange } = {}) {
  // The right margin holds each line's label: wide enough for the longest (about 6 units a letter).
  const width = 360, height = 220, left = 48, top = 10, bottom = 34;
  const right = Math.max(72, 8 + 6 * Math.max(0, ...series.map((s) => s.label.length)));
  svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
  svg.replaceChildren();
  const all = series.flatMap((s) => s.points);
  if (all.length === 0) return;
  const xs = all.map((p) => p[0]).concat(marks.map((m) => m.x)), ys = all.map((p) => p[1]);
  const [x0, x1] = xRange || [least(xs), greatest(xs)];
  let [y0, y1] = yRange || [least(ys), greatest(ys)];
  if (y0 === y1) { y0 -= 1; y1 += 1; }
  const x = (v) => left + ((v - x0) / (x1 - x0 || 1)) * (width - left - right);
  const y = (v) => top + (1 - (v - y0) / (y1 - y0)) * (height - top - bottom);
  svg.append(svgElement('rect', { x: left, y: top, width: width - left - right, height: height - top - bottom, class: 'plot-area' }));
  for (const v of [y0, y1]) svg.append(svgElement('text', { x: left - 4, y: y(v) + 4, 'text-anchor': 'end' }, format(v, 3)));
  // Round values between the ends, so that a reader can tell a wobble from a fall.
  for (const v of ticksBetween(y0, y1)) {
    svg.append(svgElement('line', { x1: left, x2: width - right, y1: y(v), y2: y(v), class: 'grid-line' }));
    svg.append(svgElement('text', { x: left - 4, y: y(v) + 4, 'text-anchor': 'end', class: 'tick' }, format(v, 3)));
  }
  for (const v of [x0, x1]) svg.append(svgElement('text', { x: x(v), y: height - bottom + 14, 'text-anchor': 'middle' }, format(v, 3)));
  // Steps are whole: where every x is, so is every tick.
  const whole = all.every((p) => Number.isInteger(p[0]));
  for (const v of ticksBetween(x0, x1).filter((t) => !whole || Number.isInteger(t))) {
    svg.append(svgElement('line', { x1: x(v), x2: x(v), y1: top, y2: height - bottom, class: 'grid-line' }));
    svg.append(svgElement('text', { x: x(v), y: height - bottom + 14, 'text-anchor': 'middle', class: 'tick' }, format(v, 3)));
  }
  if (xLabel) svg.append(svgElement('text', { x: (left + width - right) / 2, y: height - 4, 'text-anchor': 'middle' }, xLabel));
  marks.forEach((m, k) => {
    svg.append(svgElement('line', { x1: x(m.x), x2: x(m.x), y1: top, y2: height - bottom, class: 'mark' }));
    svg.append(svgElement('text', { x: x(m.x) + 2, y: top + 10 + 11 * k, class: 'mark-label' }, m.label));
  });
  // Each line is labelled at its end; labels that would overlap are moved apart, in order.
  // A series without a label (one greyed behind the others) takes no place among them.
  const labels = series.flatMap((s, k) => (s.label ? [{ k, at: y(s.points[s.points.length - 1][1]) + 4 }] : [])).sort((a, b) => a.at - b.at);
  labels.forEach((label, i) => { if (i > 0) label.at = Math.max(label.at, labels[i - 1].at + 10); });
  // Those pushed below the plot come back up, each 10 above the next, so none leaves the picture.
  for (let i = labels.length - 1; i >= 0; i--) {
    labels[i].at = Math.min(labels[i].at, i === labels.length - 1 ? height - bottom + 4 : labels[i + 1].at - 10);
  }
  series.forEach((s, k) => {
    const colour = s.colour ?? PALETTE[k % PALETTE.length];  // a series may share its colour with a kin (recalled and overlap)
    const path = s.points.map((p, i) => `${i ? 'L' : 'M'}${x(p[0]).toFixed(1)},${y(p[1]).toFixed(1)}`).join('');
    svg.append(svgElement('path', { d: path, stroke: colour, 'stroke-dasharray': s.dash ?? DASHES[k % DASHES.length], class: 'series' }));
    if (!s.label) return;
    const last = s.points[s.points.length - 1];
    const at = labels.find((label) => label.k === k).at;
    svg.append(svgElement('text', { x: x(last[0]) + 4, y: at, fill: colour, class: 'series-label' }, s.label));
  });
}

// A diverging colour: blue below 0, red above, white at 0; scale is the largest magnitude.
function weightColour(value, scale) {
  const t = scale ? Math.max(-1, Math.min(1, value / scale)) : 0;
  const fade = (c) => Math.round(255 - (255 - c) * Math.abs(t));
  return t < 0 ? `rgb(${fade(31)},${fade(95)},${fade(168)})` : `rgb(${fade(192)},${fade(57)},${fade(43)})`;
}

// values in row order on a rows x columns grid of square cells; colour(value) gives each fill.
function gridCanvas(canvas, values, rows, columns, colour) {
  const cell = Math.max(1, Math.floor(Math.min(canvas.width / columns, canvas.height / rows)));
  const context = canvas.getContext('2d');
  context.clearRect(0, 0, canvas.width, canvas.height);
  values.forEach((v, i) => {
    context.fillStyle = colour(v);
    context.fillRect((i % columns) * cell, Math.floor(i / columns) * cell, cell, cell);
  });
}

function heatMap(canvas, weights) {
  const n = weights.length, scale = Math.max(1e-300, greatest(weights.map((row) => greatest(row.map(Math.abs)))));
  canvas.width = canvas.height = Math.max(n, 64) - (Math.max(n, 64) % n);
  gridCanvas(canvas, weights.flat(), n, n, (v) => weightColour(v, scale));
}

// A small picture of a pattern or state: on cells dark, off cells light, values between in gray.
function thumbnail(cells, rows, columns, size = 48) {
  const canvas = document.createElement('canvas');
  const cell = Math.max(1, Math.floor(size / Math.max(rows, columns)));
  canvas.width = columns * cell;
  canvas.height = rows * cell;
  const gray = (v) => { const level = Math.round(244 - ((v + 1) / 2) * 217); return `rgb(${level},${level},${level})`; };
  gridCanvas(canvas, cells, rows, columns, (v) => (v >= 1 ? '#1b1b1b' : v <= -1 || v === 0 ? '#f4f4f4' : gray(v)));
  return canvas;
}

// The weights between distinct neurons as bars: one bar a value when there are at most 12 values
// (hebb's whole-number weights), else 20 bins of equal width. [{ from, to, count }], from = to for
// a single value.
function weightBins(weights) {
  const values = weights.flatMap((row, i) => row.filter((_, j) => j !== i));
  if (values.length === 0) return [];
  const counts = new Map();
  for (const v of values) counts.set(v, (counts.get(v) || 0) + 1);
  if (counts.size <= 12) return [...counts].sort((a, b) => a[0] - b[0]).map(([v, count]) => ({ from: v, to: v, count }));
  const low = least(values), high = greatest(values), width = (high - low) / 20;
  const bins = Array.from({ length: 20 }, (_, k) => ({ from: low + k * width, to: low + (k + 1) * width, count: 0 }));
  for (const v of values) bins[Math.min(19, Math.floor((v - low) / width))].count++;
  return bins;
}

// Bars of weightBins on an SVG: the count above each bar when there are few, the values below.
function histogram(svg, bins) {
  const width = 360, height = 160, left = 12, right = 12, top = 16, bottom = 30;
  svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
  svg.replaceChildren();
  if (bins.length === 0) return;
  const most = greatest(bins.map((b) => b.count)), slot = (width - left - right) / bins.length, few = bins.length <= 12;
  svg.append(svgElement('line', { x1: left, x2: width - right, y1: height - bottom, y2: height - bottom, class: 'axis' }));
  bins.forEach((bin, k) => {
    const h = (bin.count / most) * (height - top - bottom), x = left + k * slot;
    svg.append(svgElement('rect', { x: x + slot * 0.1, y: height - bottom - h, width: slot * 0.8, height: h, class: 'weight-bar' }));
    if (few) {
      svg.append(svgElement('text', { x: x + slot / 2, y: height - bottom - h - 3, 'text-anchor': 'middle' }, String(bin.count)));
      svg.append(svgElement('text', { x: x + slot / 2, y: height - bottom + 13, 'text-anchor': 'middle' }, format(bin.from, 3)));
    }
  });
  if (!few) {
    svg.append(svgElement('text', { x: left, y: height - bottom + 13, 'text-anchor': 'start' }, format(bins[0].from, 3)));
    svg.append(svgElement('text', { x: width - right, y: height - bottom + 13, 'text-anchor': 'end' }, format(bins[bins.length - 1].to, 3)));
  }
  svg.append(svgElement('text', { x: width / 2, y: height - 3, 'text-anchor': 'middle' }, 'weight'));
}
