// What the last assembly says about each source line, kept in the file's
// editor state so that it follows the text through edits: its errors (the
// line marked, the texts as its tooltip and in a gutter) and the address and
// bytes the listing gives it (a gutter beside the line numbers).
import { RangeSet, RangeSetBuilder, StateEffect, StateField } from '@codemirror/state';
import { Decoration, EditorView, GutterMarker, gutter } from '@codemirror/view';

// {errors: [{line, message}], addresses: array, at each line number its
// {address, bytes, row} (row: the listing pane's row or null)};
// lines are 1-based, in the text as it was assembled.
export const setMarks = StateEffect.define();

const SHOWN_BYTES = 4;

class AddressMarker extends GutterMarker {
  constructor(address, bytes, row) {
    super();
    this.address = address;
    this.bytes = bytes;
    this.row = row;  // the listing row of the line, or null
  }

  eq(other) { return other.address === this.address && other.bytes === this.bytes && other.row === this.row; }

  toDOM() {
    const span = document.createElement('span');
    const pairs = this.bytes.match(/../g) ?? [];
    const hex = this.address.toString(16).toUpperCase().padStart(4, '0');
    span.textContent = `${hex} ${pairs.slice(0, SHOWN_BYTES).join('')}${pairs.length > SHOWN_BYTES ? '…' : ''}`;
    span.title = `address ${hex}h, ${pairs.length} byte${pairs.length === 1 ? '' : 's'}: ${pairs.join(' ')} (click: the listing line)`;
    return span;
  }
}

class ErrorMarker extends GutterMarker {
  constructor(text) {
    super();
    this.text = text;
  }

  eq(other) { return other.text === this.text; }

  toDOM() {
    const span = document.createElement('span');
    span.textContent = '✖';
    span.title = this.text;
    span.setAttribute('aria-hidden', 'true');
    return span;
  }
}

function lineStart(doc, number) {
  return doc.line(Math.min(Math.max(number, 1), doc.lines)).from;
}

const markerOf = (tie) => new AddressMarker(tie.address, tie.bytes, tie.row ?? null);

// The addresses as a range set over `doc`, the text they were made for.
function addressSet(doc, table) {
  const builder = new RangeSetBuilder();
  const last = Math.min(table.length - 1, doc.lines);
  for (let number = 1; number <= last; number++) {
    const tie = table[number];
    if (tie?.address != null) {
      const at = doc.line(number).from;
      builder.add(at, at, markerOf(tie));
    }
  }
  return builder.finish();
}

// The marks of one assembly: the errors as range sets over the document; the
// addresses as their table by line number, read for the lines in sight
// while the text is the one assembled, and made a range set, which follows
// edits, at the first edit (a listing has thousands of lines, of which a
// few dozen are shown).
function buildMarks(doc, { errors, addresses }) {
  const byLine = new Map();
  for (const { line, message } of errors) {
    const at = lineStart(doc, line);
    byLine.set(at, [...(byLine.get(at) ?? []), message]);
  }
  const lines = new RangeSetBuilder();
  const errorGutter = new RangeSetBuilder();
  for (const at of [...byLine.keys()].sort((a, b) => a - b)) {
    const text = byLine.get(at).join('\n');
    lines.add(at, at, Decoration.line({ class: 'cm-error-line', attributes: { title: text } }));
    errorGutter.add(at, at, new ErrorMarker(text));
  }
  return { lines: lines.finish(), errors: errorGutter.finish(), table: { doc, addresses }, addresses: null };
}

const EMPTY = { lines: Decoration.none, errors: RangeSet.empty, table: null, addresses: RangeSet.empty };

const marksField = StateField.define({
  create: () => EMPTY,
  update(marks, tr) {
    for (const effect of tr.effects) if (effect.is(setMarks)) return buildMarks(tr.state.doc, effect.value);
    if (!tr.docChanged) return marks;
    const addresses = marks.addresses ?? addressSet(marks.table.doc, marks.table.addresses);
    return {
      lines: marks.lines.map(tr.changes),
      errors: marks.errors.map(tr.changes),
      table: null,
      addresses: addresses.map(tr.changes),
    };
  },
  provide: (field) => EditorView.decorations.from(field, (marks) => marks.lines),
});

// The address marker of `line` (a line block) while the table holds it.
function tableMarker(state, line) {
  const { table } = state.field(marksField);
  if (!table || table.doc !== state.doc) return null;
  const tie = table.addresses[state.doc.lineAt(line.from).number];
  return tie?.address != null ? markerOf(tie) : null;
}

// The errors now marked: [{line, message}] in the current text.
export function markedErrors(state) {
  const found = [];
  const marks = state.field(marksField, false);
  if (!marks) return found;
  marks.errors.between(0, state.doc.length, (from, to, marker) => {
    found.push({ line: state.doc.lineAt(from).number, message: marker.text });
  });
  return found;
}

// The listing row tied to the line at `pos`, or null.
export function listingRowAt(state, pos) {
  const line = state.doc.lineAt(pos);
  const marks = state.field(marksField);
  if (!marks.addresses) return tableMarker(state, line)?.row ?? null;
  let row = null;
  marks.addresses.between(line.from, line.from, (from, to, marker) => { row = marker.row; });
  return row;
}

// onAddressClick(view, pos): a click on a line's address.
export function sourceMarks({ onAddressClick }) {
  return [
    marksField,
    gutter({
      class: 'cm-error-gutter',
      markers: (view) => view.state.field(marksField).errors,
    }),
    gutter({
      class: 'cm-address-gutter',
      markers: (view) => view.state.field(marksField).addresses ?? RangeSet.empty,
      lineMarker: (view, line) => tableMarker(view.state, line),
      lineMarkerChange: (update) => update.transactions.some((tr) => tr.effects.some((e) => e.is(setMarks))),
      domEventHandlers: {
        click(view, line) {
          onAddressClick(view, line.from);
          return true;
        },
      },
    }),
  ];
}
