// Patterns as the pattern files of hopfield write them: a block of rows, '.' off and 'O' on, named
// by a "!Name:" line, or, for a memory of Netpbm images, one more PGM image. The page only writes
// these; reading them is the program's work (every run hands back the patterns as it read them).
'use strict';

// cells: values > 0 are on, in row order.
function blockText(name, cells, columns) {
  const rows = [];
  for (let start = 0; start < cells.length; start += columns) {
    rows.push(cells.slice(start, start + columns).map((v) => (v > 0 ? 'O' : '.')).join(''));
  }
  return `!Name: ${name}\n${rows.join('\n')}\n`;
}

// A whole memory: [{ name, cells }], blocks separated by blank lines.
function memoryText(patterns, columns) {
  return patterns.map((p) => blockText(p.name, p.cells, columns)).join('\n');
}

// Whether a memory text is Netpbm images, as the program tells: 'P' and a digit first, after any
// white space and '#' comment lines. A file holds one format or the other, never both.
function isImageText(text) {
  return /^(\s|#[^\n]*(\n|$))*P\d/.test(text);
}

// One image of a Netpbm memory: a PGM, dark on, values from -1 (white) to 1 (black). Its maxval is
// the one given, or else the smallest up to 255 that holds every value exactly (1 for on and off,
// 16 for the digits' grays), so that the images read back as they were; else 255.
function imageText(name, values, columns, given) {
  const levels = (maxval) => values.map((v) => ((1 - Math.max(-1, Math.min(1, v))) * maxval) / 2);
  let maxval = given || 1;
  while (!given && maxval < 255 && !levels(maxval).every((g) => Math.abs(g - Math.round(g)) < 1e-9)) maxval++;
  const grays = levels(maxval).map(Math.round), rows = [];
  for (let start = 0; start < grays.length; start += columns) rows.push(grays.slice(start, start + columns).join(' '));
  return `# Name: ${name}\nP2 ${columns} ${rows.length} ${maxval}\n${rows.join('\n')}\n`;
}

// The memory text with one more pattern at its end, in the file's own format: one more block, or
// one more image after images. cells: -1 to 1 (or 0 for off), in row order.
function withPattern(text, name, cells, columns) {
  const body = text.replace(/\s*$/, '');
  if (isImageText(body)) return `${body}\n${imageText(name, cells.map((v) => (v === 0 ? -1 : v)), columns)}`;
  return (body ? body + '\n\n' : '') + blockText(name, cells, columns);
}

// A whole memory rewritten from the patterns as the program read them, in the format it had.
function rewrittenText(text, patterns, columns) {
  if (!isImageText(text)) return memoryText(patterns, columns);
  return patterns.map((p) => imageText(p.name, p.cells, columns)).join('');
}

// A name that no stored pattern has yet: the given one, or the next free number.
function freshName(wanted, names) {
  const name = wanted.trim().replace(/\s+/g, ' ');
  if (name && !names.includes(name)) return name;
  for (let k = names.length + 1; ; k++) if (!names.includes(String(k))) return String(k);
}

if (typeof module === 'object') module.exports = { blockText, memoryText, isImageText, imageText, withPattern, rewrittenText, freshName };
