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

// The same start at another temperature, its overlaps drawn beside the run's, so that what the
// temperature does (a mixture melting into one pattern) is seen without running again by hand.
// Any new run of the lab's own leaves it out: it would stand beside another run.
function compareAt(temperature) {
  const args = recallArguments({ ...settings(), temperature }, $('start').value, flipCount());
  const result = runHopfield(args, files());
  const figure = $('compare');
  figure.hidden = false;
  if (result.status !== 0) {
    figure.querySelector('figcaption').textContent = result.stderr.trim();
    figure.querySelector('svg').replaceChildren();
    return;
  }
  const json = result.json;
  const means = json.mean_overlaps ? json.mean_overlaps.map((m, k) => `${json.names[k]} ${(Math.abs(m) < 0.005 ? 0 : m).toFixed(2)}`) : [];
  figure.querySelector('figcaption').textContent = `The same start at temperature ${temperature}` +
    (temperature > 0 ? `: the mean overlaps over the second half of the run, ${means.join(', ')}` : `: ${describeEnd(json)}`);
  linePlot(figure.querySelector('svg'), overlapSeries(result.json), { xLabel: 'step', yRange: [-1, 1] });
  figure.dataset.meanOverlaps = JSON.stringify(result.json.mean_overlaps);
}
