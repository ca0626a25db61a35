// Reading what a program printed: its standard output, split at its headings into the values
// under each. Values stay as printed (strings such as "-2" or "1e+06"), for the page to show as
// they are.
'use strict';

// Returns { heading: [row, ...] } with each row the list of values of one printed line.
function readTranscript(stdout) {
  const blocks = {};
  let rows = null;
  for (const line of stdout.split('\n')) {
    if (/^[-0-9]/.test(line)) {
      if (rows) rows.push(line.trim().split(/ +/));
    } else if (line) {
      rows = blocks[line] = [];
    }
  }
  return blocks;
}

// The parts of a run that the page draws, in the programs' own terms.
function readRun(stdout) {
  const blocks = readTranscript(stdout);
  const recalled = blocks['RECALLED Vector:'] || blocks['Recalled Pattern:'] || [];
  return {
    weights: blocks['...Weight Matrix Calculated'] || [],
    net: (blocks['NET Vector:'] || [[]])[0],
    recalled: recalled.flat().map(Number),
    grids: blocks,  // signrecall's stored patterns, under their headings
  };
}

if (typeof module === 'object') module.exports = { readTranscript, readRun };
