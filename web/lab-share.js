// The lab in its address: the memory and the settings after '#', so that a link reopens the same
// lab. Reading a link never trusts it: a malformed one is refused as a whole.
'use strict';

const SHARED = ['patterns', 'rule', 'degree', 'update', 'seed', 'tie', 'states', 'maxSteps', 'start', 'flips', 'rows', 'columns', 'beta', 'temperature',
                'sequence', 'delay', 'threshold', 'activity', 'margin', 'clip', 'connections', 'dilution', 'pins'];

function stateToHash(state) {
  const kept = Object.fromEntries(SHARED.map((key) => [key, state[key]]));
  return '#lab=' + encodeURIComponent(JSON.stringify(kept));
}

// The whole numbers a link holds, each within its control's range (a memory of one row or column
// sets the grid below the two that Rows and Columns start at).
const WHOLE = { degree: [2, 10], seed: [0, Number.MAX_SAFE_INTEGER], maxSteps: [0, 1000], rows: [1, 32], columns: [1, 32], delay: [1, 10000] };

// The state in a hash, null when there is none; throws when it is there but malformed.
function stateFromHash(hash) {
  if (!hash || hash === '#') return null;
  if (!hash.startsWith('#lab=')) throw new Error('the address holds no lab');
  const state = JSON.parse(decodeURIComponent(hash.slice(5)));
  if (typeof state !== 'object' || state === null || typeof state.patterns !== 'string') throw new Error('no memory in it');
  // A link holds what the controls can be set to, and no more: a grid of a million cells or a
  // million steps would leave a page that cannot draw it.
  for (const [key, [low, high]] of Object.entries(WHOLE)) {
    if (key in state && !(Number.isInteger(state[key]) && state[key] >= low && state[key] <= high)) {
      throw new Error(`${key} is not a whole number from ${low} to ${high}`);
    }
  }
  if ('beta' in state && !(Number.isFinite(state.beta) && state.beta >= 0.01 && state.beta <= 100)) throw new Error('beta is not a number from 0.01 to 100');
  if ('temperature' in state && !(Number.isFinite(state.temperature) && state.temperature >= 0 && state.temperature <= 1.5)) {
    throw new Error('the temperature is not a number from 0 to 1.5');
  }
  if ('threshold' in state && state.threshold !== null && !Number.isFinite(state.threshold)) throw new Error('the threshold is not a number');
  if ('activity' in state && !(Number.isFinite(state.activity) && state.activity > 0 && state.activity < 1)) throw new Error('the activity is not a fraction above 0 and below 1');
  if ('sequence' in state && !(Number.isFinite(state.sequence) && state.sequence >= 0 && state.sequence <= 1000)) {
    throw new Error('the held notes\' λ is not a number from 0 to 1000');
  }
  if ('pins' in state && !(Array.isArray(state.pins) && state.pins.length <= 32 * 32 &&
      state.pins.every((k) => Number.isInteger(k) && k >= 0 && k < (state.rows || 7) * (state.columns || 7)))) {
    throw new Error('the pinned cells are not cells of the grid');
  }
  if ('clip' in state && typeof state.clip !== 'boolean') throw new Error('clip is not true or false');
  if ('connections' in state && !(Number.isFinite(state.connections) && state.connections >= 0.05 && state.connections <= 1)) {
    throw new Error('the connections kept are not a fraction from 0.05 to 1');
  }
  if ('dilution' in state && !['symmetric', 'asymmetric'].includes(state.dilution)) throw new Error('the dilution is not symmetric or asymmetric');
  if ('margin' in state && !(Number.isFinite(state.margin) && state.margin >= 0 && state.margin <= 100)) throw new Error('the margin is not a number from 0 to 100');
  if ('flips' in state && !(Number.isFinite(state.flips) && state.flips >= 0 && state.flips <= 32 * 32)) throw new Error('flips is not a number from 0 to 1024');
  if ('threshold' in state && state.threshold !== null && Math.abs(state.threshold) > 1) throw new Error('the threshold is not a number from -1 to 1');
  return state;
}

if (typeof module === 'object') module.exports = { stateToHash, stateFromHash };
