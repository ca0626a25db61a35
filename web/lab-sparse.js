// Sparse memories in the lab: random patterns of a chosen activity (a fraction of the cells on),
// the covariance rule's threshold θ, and the capacity of sparse patterns. θ follows the program's
// own default (1/2 − a, from the run) until it is moved; then it is the command's --threshold.
'use strict';

let thresholdMoved = false;

// The activity of random patterns, as the command takes it: above 0 and below 1.
function activityValue() {
  const value = Number(document.getElementById('activity').value);
  return Number.isFinite(value) && value > 0 && value < 1 ? Number(value.toFixed(2)) : 0.5;
}

// θ to two decimals where it has been moved, else null: the program's default.
function thresholdValue() { return thresholdMoved ? Number(Number(document.getElementById('threshold').value).toFixed(2)) : null; }
function setThreshold(threshold) {
  thresholdMoved = threshold !== null && threshold !== undefined;
  if (thresholdMoved) document.getElementById('threshold').value = String(threshold);
  showThresholdValue(null);
}
function showThresholdValue(run) {
  const output = document.getElementById('threshold-value');
  if (thresholdMoved) output.textContent = String(thresholdValue());
  else if (run && run.threshold !== undefined) output.textContent = `${Number(run.threshold.toFixed(4))} (1/2 − a)`;
  else output.textContent = '1/2 − a';
}
// After a run of the covariance rule: the slider stands where the program's θ is, until moved.
function showThreshold(run) {
  if (!thresholdMoved && run && run.threshold !== undefined) document.getElementById('threshold').value = String(run.threshold);
  showThresholdValue(run);
}
// (This script comes before lab.js, whose $ is not there yet when these listeners are added.)
for (const type of ['input', 'change']) {
  document.getElementById('threshold').addEventListener(type, () => { thresholdMoved = true; showThresholdValue(null); });
}
