// Patterns as the pattern files of hopfield write them: a block of rows, '.' off and 'O' on, named
// by a "!Name:" line. The page only writes this format; reading it is the program's work (every
// run hands back the patterns as it read them).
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

// The memory text with one more pattern at its end.
function withPattern(text, name, cells, columns) {
  const body = text.replace(/\s*$/, '');
  return (body ? body + '\n\n' : '') + blockText(name, cells, columns);
}

// A name that no stored pattern has yet: the given one, or the next free number.
function freshName(wanted, names) {
  const name = wanted.trim().replace(/\s+/g, ' ');
  if (name && !names.includes(name)) return name;
  for (let k = names.length + 1; ; k++) if (!names.includes(String(k))) return String(k);
}

if (typeof module === 'object') module.exports = { blockText, memoryText, withPattern, freshName };
