// Drawing: the cells of a pattern, the weight matrix as a heat map, the net inputs as bars and
// the explanation of one net input. Every number drawn is passed in as the program printed it.
'use strict';

function element(tag, attributes = {}, text) {
  const made = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
  if (text !== undefined) made.textContent = text;
  return made;
}

// A pattern as cells, `columns` to a row. Buttons when the cells can be toggled, each with
// aria-pressed; the cells are updated in place, so a focused cell keeps its focus.
function drawCells(container, values, columns, interactive) {
  if (container.children.length !== values.length || container.dataset.columns !== String(columns)) {
    container.replaceChildren(...values.map((value, neuron) => {
      const cell = element(interactive ? 'button' : 'span', { 'data-neuron': neuron });
      if (interactive) Object.assign(cell, { type: 'button', tabIndex: neuron === 0 ? 0 : -1 });
      return cell;
    }));
    container.dataset.columns = columns;
    container.style.gridTemplateColumns = `repeat(${columns}, var(--cell))`;
    container.classList.toggle('wide', columns > 8);
  }
  values.forEach((value, neuron) => {
    const cell = container.children[neuron];
    cell.textContent = value;
    cell.dataset.value = value;
    cell.className = 'cell' + (value > 0 ? ' on' : '');
    cell.setAttribute('aria-label', `neuron ${neuron}: ${value}`);
    if (interactive) cell.setAttribute('aria-pressed', value === 1 ? 'true' : 'false');
    else cell.setAttribute('role', 'img');
  });
}

// A stored pattern with its caption.
function drawPattern(container, caption, values, columns) {
  const figure = element('figure');
  const cells = element('div', { class: 'cells small', role: 'group', 'aria-label': caption });
  drawCells(cells, values, columns, false);
  figure.append(cells, element('figcaption', {}, caption));
  container.append(figure);
}

// The weight matrix: one cell a weight, its printed value in it, its colour from its sign and
// size; the diagonal outlined. Pointing at or focusing a cell names the weight in `info`.
function drawWeights(table, rows, info) {
  const key = rows.map((row) => row.join(' ')).join('\n');
  if (table.dataset.key === key) return;
  table.dataset.key = key;
  const largest = Math.max(1, ...rows.flat().map((w) => Math.abs(Number(w))));
  const head = element('tr');
  const corner = element('th', { scope: 'col' }, 'into ↓');
  corner.append(element('br'), 'from →');
  head.append(corner);
  rows.forEach((_, column) => head.append(element('th', { scope: 'col' }, column)));
  const body = rows.map((row, r) => {
    const line = element('tr');
    line.append(element('th', { scope: 'row' }, r));
    row.forEach((printed, c) => {
      const weight = Number(printed);
      const label = `weight from neuron ${c} into neuron ${r}: ${printed}`;
      const cell = element('td', { 'data-row': r, 'data-column': c, title: label, 'aria-label': label,
                                   tabindex: r === 0 && c === 0 ? 0 : -1 }, printed);
      cell.className = (weight > 0 ? 'positive' : weight < 0 ? 'negative' : 'zero') + (r === c ? ' diagonal' : '');
      cell.style.setProperty('--strength', Math.abs(weight) / largest);
      line.append(cell);
    });
    return line;
  });
  table.replaceChildren(element('caption', { class: 'visually-hidden' }, 'Weight matrix'), head, ...body);
  const name = (event) => {
    if (event.target.dataset.row !== undefined) info.textContent = event.target.getAttribute('aria-label');
  };
  table.onmouseover = name;
  table.onfocusin = name;
}

// The net inputs as bars around the threshold 0, each with its printed value; a bar is a button
// that chooses its neuron for the explanation.
function drawNet(container, net, recalled, chosen, onChoose) {
  const largest = Math.max(1, ...net.map((v) => Math.abs(Number(v))));
  container.replaceChildren(...net.map((printed, neuron) => {
    const value = Number(printed);
    const row = element('button', { type: 'button', class: 'bar-row' + (neuron === chosen ? ' chosen' : ''),
                                     'data-neuron': neuron, 'aria-pressed': neuron === chosen ? 'true' : 'false',
                                     'aria-label': `n${neuron} ${printed}: net input of neuron ${neuron}, recalls ${recalled[neuron]}` });
    const bar = element('span', { class: 'bar ' + (value > 0 ? 'above' : 'below') });
    bar.style.setProperty('--length', Math.abs(value) / largest);
    const track = element('span', { class: 'track' });
    track.append(bar);
    row.append(element('span', { class: 'bar-neuron' }, `n${neuron}`), ' ', track, ' ',
               element('span', { class: 'bar-value' }, printed));
    row.onclick = () => onChoose(neuron);
    return row;
  }));
}

// One row per column of the sum, then the result beside what the program printed.
function drawExplanation(table, result, neuron, steps, printed, valueNote) {
  const head = element('tr');
  for (const name of ['c', `W[${neuron}][c]`, `test value${valueNote}`, 'product', 'running sum'])
    head.append(element('th', { scope: 'col' }, name));
  table.replaceChildren(element('caption', { class: 'visually-hidden' }, `Net input of neuron ${neuron}`), head,
    ...steps.map((step) => {
      const row = element('tr', step.column === neuron ? { class: 'diagonal' } : {});
      for (const value of [step.column, step.weight, step.value, step.product, step.sum]) row.append(element('td', {}, value));
      return row;
    }));
  const sum = steps.length ? steps[steps.length - 1].sum : 0;
  result.dataset.value = sum;
  result.textContent = `Net input of neuron ${neuron}: ${sum}, printed by the program as ${printed}` +
    (printsAs(sum, printed) ? '.' : ' (they differ!)') + ` It is ${sum > 0 ? 'greater than 0: the neuron recalls 1' : 'not greater than 0: the neuron recalls 0'}.`;
}
