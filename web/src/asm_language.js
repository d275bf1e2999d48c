// 8051 colouring for the editor. Every word list comes from the assembler's
// own tables (the generated word-list file), so the editor colours exactly
// the words the assembler knows: mnemonics, directives, controls, operand
// words, and the SFR, bit and vector names of the chosen chip.
import { StreamLanguage } from '@codemirror/language';

// Token names; the page's style sheet colours their tok-* classes.
const CLASS_OF = {
  mnemonics: 'keyword',
  directives: 'keyword',
  controls: 'meta',
  operands: 'variableName.special',
  names: 'atom',
};

// word (lower case) -> token name, for one chip's name set.
export function wordClasses(lists, chip) {
  const classes = new Map();
  const add = (words, token) => { for (const w of words ?? []) classes.set(w.toLowerCase(), token); };
  add(lists.chips[chip || lists.defaultChip] ?? [], CLASS_OF.names);
  add(lists.operands, CLASS_OF.operands);
  add(lists.directives, CLASS_OF.directives);
  add(lists.mnemonics, CLASS_OF.mnemonics);
  return { classes, controls: new Set((lists.controls ?? []).map((w) => w.toLowerCase())) };
}

const WORD = /^[A-Za-z_.][A-Za-z0-9_.]*/;
const DIGITS = /^[0-9][0-9A-Za-z_.]*/;

export function asmLanguage(lists, chip) {
  const { classes, controls } = wordClasses(lists, chip);
  // A number: digits (hexadecimal ones begin with a digit, "0x" allowed)
  // and one of the assembler's radix suffixes, or none.
  const suffixes = lists.radixSuffixes.join('');
  const number = new RegExp(`^(0x)?[0-9][0-9a-f]*[${suffixes}]?$`, 'i');
  const control = new RegExp(`^${lists.controlPrefix.replace(/[^A-Za-z0-9]/g, '\\$&')}[A-Za-z]+`);
  return StreamLanguage.define({
    name: 'asm8051',
    startState: () => ({ first: true }),
    token(stream, state) {
      if (stream.sol()) state.first = true;
      if (stream.eatSpace()) return null;
      if (stream.peek() === ';') {
        stream.skipToEnd();
        return 'comment';
      }
      const first = state.first;
      state.first = false;
      if (first && stream.match(control)) {
        return controls.has(stream.current().slice(lists.controlPrefix.length).toLowerCase()) ? 'meta' : 'invalid';
      }
      if (stream.match(/^'(''|[^'\n])?'?/)) return 'string';
      if (stream.match(DIGITS)) return number.test(stream.current()) ? 'number' : 'invalid';
      if (stream.match(WORD)) {
        const word = stream.current().toLowerCase();
        const token = classes.get(word);
        if (token) return token;
        if (first) {
          // A first word that is no keyword is a label (or an EQU name).
          stream.eat(':');
          return 'labelName';
        }
        return 'variableName';
      }
      if (stream.match(/^[-+*/()#@]/)) return 'operator';
      stream.next();
      return null;
    },
    languageData: { commentTokens: { line: ';' } },
  });
}
