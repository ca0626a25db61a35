// The lab's map panel: every start of a small memory and where it ends, from hopfield's map --json.
// (These scripts come before lab.js, whose $ is there only when their functions run.)
'use strict';

// A map of up to 2^16 starts is quick and drawn at once; a larger one runs in a worker.
let mapRun = 0;
document.getElementById('map-run').addEventListener('click', async () => {
  const begun = performance.now(), run = ++mapRun;
  const s = settings(), n = lab.rows * lab.columns;
  if (n > MOST_MAPPED) return;  // the button is disabled there, and its note says why
  const args = ['map', '--patterns', 'memory.cells', ...settingOptions(s), '--json'];
  let result;
  if (n <= 16) {
    result = runHopfield(args, files());
  } else {
    $('map-note').textContent = `Running from all ${2 ** n} states…`;
    result = await runHopfieldInWorker(args, files());
    if (run !== mapRun) return;  // a newer map was asked for meanwhile
  }
  if (result.status !== 0) { $('map-note').textContent = result.stderr.trim(); $('map').replaceChildren(); return; }
  const { ends, starts } = result.json;
  $('map-note').textContent = `${starts} start states reach ${ends.length} ends. The command: ${commandLine(args.slice(0, -1))}`;
  $('map').replaceChildren(...ends.map((end) => {
    const item = document.createElement('li');
    const kind = end.match ? (end.match.reversed ? `${end.match.name} reversed` : `stored ${end.match.name}`)
      : end.mixture ? `mixture of ${end.mixture.join(', ')}` : 'spurious';
    const bar = document.createElement('span');
    bar.className = 'basin';
    bar.style.width = `${Math.max(1, (100 * end.basin) / starts)}%`;
    const label = document.createElement('span');
    label.textContent = `${end.basin} (${((100 * end.basin) / starts).toFixed(1)}%) ${end.end === 'cycle' ? `cycle of ${end.cycle}` : end.end}: ${kind}`;
    const show = document.createElement('button');
    show.type = 'button';
    show.textContent = 'A start that ends here';
    show.addEventListener('click', () => { lab.run = null; setDrawing(end.example); });
    item.append(thumbnail(end.state, lab.rows, lab.columns, 32), bar, label, show);
    return item;
  }));
  performance.measure('map-drawn', { start: begun });
});
