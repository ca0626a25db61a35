// Explaining one net input, the only arithmetic on the page: the net input of neuron r is the sum
// over the columns c, in order, of weight W[r][c] times test value c, and the running sum is
// rounded to single precision at every step, as the program does it. Each product and sum is
// exact in a JavaScript number (every value here is an integer below 2^53), so Math.fround is the
// one rounding of a step, as the store to float is in the program.
'use strict';

// weights: the row of neuron r as numbers; values: the test values as they enter the pass.
// Returns one step per column: { column, weight, value, product, sum }.
function explainNetInput(weights, values) {
  const steps = [];
  let sum = 0;
  weights.forEach((weight, column) => {
    const product = weight * values[column];
    sum = Math.fround(sum + product);
    steps.push({ column, weight, value: values[column], product, sum });
  });
  return steps;
}

// Whether a value equals one printed with 6 significant digits, as the program prints reals.
function printsAs(value, printed) {
  return Number(value.toPrecision(6)) === Number(printed);
}

if (typeof module === 'object') module.exports = { explainNetInput, printsAs };
