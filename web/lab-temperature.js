// Temperature in the lab: noisy neurons for hebb, storkey and pinv, the command's --temperature.
// A noisy run never settles, so it plays its flicker step by step, and its end says how much of
// each pattern the state held on average, as the program reports it.
'use strict';

// The slider's value to two decimals, written as the command takes it.
function temperatureValue() { return Number(Number($('temperature').value).toFixed(2)); }
function setTemperature(temperature) {
  $('temperature').value = String(temperature);
  $('temperature-value').textContent = String(temperatureValue());
}
// (This script comes before lab.js, whose $ is not there yet when these listeners are added.)
for (const type of ['input', 'change']) {
  document.getElementById('temperature').addEventListener(type, () => { $('temperature-value').textContent = String(temperatureValue()); });
}

function describeNoisyEnd(json) {
  const order = json.mean_overlaps.map((m, k) => k).sort((a, b) => Math.abs(json.mean_overlaps[b]) - Math.abs(json.mean_overlaps[a]));
  const held = order.slice(0, 5).map((k) => `${json.names[k]} ${json.mean_overlaps[k].toFixed(2)}`).join(', ');
  return `At temperature ${json.temperature} the neurons never settle: the run went to its limit of ${json.steps} ` +
    `${json.steps === 1 ? 'step' : 'steps'}. Its mean overlap over the second half of them: ${held}.`;
}
