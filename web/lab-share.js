// The lab in its address: the memory and the settings after '#', so that a link reopens the same
// lab. Reading a link never trusts it: a malformed one is refused as a whole.
'use strict';

const SHARED = ['patterns', 'rule', 'degree', 'update', 'seed', 'tie', 'states', 'maxSteps', 'start', 'flips', 'rows', 'columns', 'beta', 'temperature',
                'sequence', 'delay', 'threshold', 'activity'];

function stateToHash(state) {
  const kept = Object.fromEntries(SHARED.map((key) => [key, state[key]]));
  return '#lab=' + encodeURIComponent(JSON.stringify(kept));
}

// The state in a hash, null when there is none; throws when it is there but malformed.
function stateFromHash(hash) {
  if (!hash || hash === '#') return null;
  if (!hash.startsWith('#lab=')) throw new Error('the address holds no lab');
  const state = JSON.parse(decodeURIComponent(hash.slice(5)));
  if (typeof state !== 'object' || state === null || typeof state.patterns !== 'string') throw new Error('no memory in it');
  for (const key of ['degree', 'seed', 'maxSteps', 'rows', 'columns', 'delay']) {
    if (key in state && !Number.isInteger(state[key])) throw new Error(`${key} is not a whole number`);
  }
  if ('beta' in state && !(Number.isFinite(state.beta) && state.beta > 0)) throw new Error('beta is not a number above 0');
  if ('temperature' in state && !(Number.isFinite(state.temperature) && state.temperature >= 0)) throw new Error('the temperature is not a number of 0 or more');
  if ('threshold' in state && state.threshold !== null && !Number.isFinite(state.threshold)) throw new Error('the threshold is not a number');
  if ('activity' in state && !(Number.isFinite(state.activity) && state.activity > 0 && state.activity < 1)) throw new Error('the activity is not a fraction above 0 and below 1');
  if ('sequence' in state && !(Number.isFinite(state.sequence) && state.sequence >= 0)) throw new Error('the held notes\' λ is not a number of 0 or more');
  if ('flips' in state && !(Number.isFinite(state.flips) && state.flips >= 0)) throw new Error('flips is not a number');
  return state;
}

if (typeof module === 'object') module.exports = { stateToHash, stateFromHash };
