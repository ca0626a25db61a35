// Memories that move, in the lab: the sequence rule (each pattern's weights point at the next) and
// held notes (hebb's weights beside λ times the sequence rule's, fed by the state τ steps back).
// Either plays its patterns in turn, so a run is watched as a film, and its end names them in the
// order they come. Neither has an energy: the weights are asymmetric.
'use strict';

// λ to six places and τ a whole number, as the command takes them; λ = 0 is no held notes.
function sequenceValue() { return Number(Math.max(0, Number(document.getElementById('sequence').value) || 0).toFixed(6)); }
function delayValue() { return Math.max(1, Math.min(10000, Math.floor(Number(document.getElementById('delay').value) || 1))); }

// Held notes go with hebb's weights only (recallArguments gives their options).
function heldNotes(settings) { return settings.rule === 'hebb' && settings.sequence > 0; }

// Whether a run moves from pattern to pattern, and so is played as it comes.
function moves(settings) { return settings.rule === 'sequence' || heldNotes(settings); }

function showSequenceControls() {
  const rule = document.getElementById('rule').value;
  document.getElementById('sequence').disabled = rule !== 'hebb';
  document.getElementById('delay').disabled = rule !== 'hebb' || sequenceValue() === 0;
}
document.getElementById('rule').addEventListener('change', showSequenceControls);
for (const type of ['input', 'change']) document.getElementById('sequence').addEventListener(type, showSequenceControls);

// "A B C in turn", from the run's cycle_patterns; null where the cycle plays no two patterns.
function playedInTurn(json) {
  const played = json.cycle_patterns || [];
  return played.length >= 2 ? `the stored patterns ${played.join(', ')} in turn` : null;
}
