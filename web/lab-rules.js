// The lab's rule list: hopfield's table of rules (rules.js, made by the build from the program's
// own table), each with what its note says of it, and the modern memory after them.
'use strict';

for (const rule of [...RULES, { name: 'modern', note: 'continuous' }]) {
  const option = document.createElement('option');
  option.textContent = rule.name;
  if (rule.note) option.title = rule.note;
  document.getElementById('rule').append(option);
}
