// The page's controls and the option words of the korvax command line they
// stand for. The object, error and map files are always asked for, since the
// page shows them; the error file and map file are written by the listing
// walk, so a listing or a display is what fills them.

export const ALWAYS = ['-o', '-e', '-m'];

// One entry per control: its element id, its label, and for each value the
// option word it adds (none for ''). `chipGroups` are the chip option words
// of the assembler's tables, one list per name set, the default chip's
// first (the `options` of each chip in contrib/korvax-words.json).
export function makeControls(chipGroups) {
  const chips = chipGroups.flat().map((word) => [`-${word}`, word]);
  return [
    {
      id: 'opt-chip', label: 'Target chip', kind: 'select',
      choices: [['', `${chipGroups[0].join('/')} (default)`], ...chips],
    },
    {
      id: 'opt-listing', label: 'Listing', kind: 'select',
      choices: [['-l', 'regular (-l)'], ['-lx', 'extended, into include files (-lx)'], ['', 'none']],
    },
    {
      id: 'opt-display', label: 'Console display', kind: 'select',
      choices: [['', 'none'], ['-d', 'display (-d)'], ['-dx', 'extended display (-dx)']],
    },
    {
      id: 'opt-hold', label: 'Hold on errors', kind: 'select',
      choices: [['', 'never'], ['-h', 'after pass 2 (-h)'], ['-h1', 'after pass 1 (-h1)']],
    },
    { id: 'opt-case', label: 'Case-sensitive labels (-c)', kind: 'checkbox', word: '-c' },
    { id: 'opt-symbols', label: 'Symbol and label lists (-s)', kind: 'checkbox', word: '-s' },
  ];
}

// The argument list after the source name, in a fixed order, from a map of
// control id -> value (a select's value, or a checkbox's true/false).
export function optionWords(controls, values) {
  const pick = (id) => {
    const control = controls.find((c) => c.id === id);
    const value = values[id];
    if (control.kind === 'checkbox') return value ? control.word : '';
    return control.choices.some(([word]) => word === value) ? value : control.choices[0][0];
  };
  const words = [];
  for (const id of ['opt-display', 'opt-listing']) if (pick(id)) words.push(pick(id));
  words.push(...ALWAYS);
  for (const id of ['opt-case', 'opt-symbols', 'opt-hold', 'opt-chip']) if (pick(id)) words.push(pick(id));
  return words;
}

// The chip option word (without its "-") whose names the editor colours, or
// '' for the assembler's default chip.
export function chipOf(values) {
  return (values['opt-chip'] || '').replace(/^-/, '');
}
