// The assembler's word lists, written from its tables by tools/korvax-syntax
// (contrib/korvax-words.json) and bundled into the page at build time.
import generated from '../../contrib/korvax-words.json';

// Operand words such as "@a+dptr" are coloured word by word, as the editor
// reads them: "a" and "dptr", with "@" and "+" as operators.
const wordsOf = (list) => list.flatMap((w) => w.replace(/^@/, '').split('+')).filter(Boolean);

export function normalize(source) {
  const chips = {};
  for (const chip of source.chips) {
    const names = [...Object.keys(chip.registers), ...Object.keys(chip.bits), ...Object.keys(chip.vectors)];
    for (const option of chip.options) chips[option] = names;
  }
  return {
    mnemonics: source.mnemonics,
    directives: source.directives,
    controlPrefix: source.controlPrefix,
    controls: source.controls,
    operands: [...new Set(wordsOf([...source.operandWords, ...source.registers, ...source.functions]))],
    radixSuffixes: Object.keys(source.radixSuffixes),
    chips,
    // The chip option words, one list per name set, the default chip's first.
    chipGroups: source.chips.map((chip) => chip.options),
    // The chip the assembler takes when no chip option is given.
    defaultChip: source.chips[0].options[0],
  };
}

export const wordLists = normalize(generated);
