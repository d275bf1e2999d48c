// The editor's part in running: breakpoints in a gutter of their own
// (click, or F9 on the cursor's line), kept on their lines through edits,
// and the line of the PC highlighted at a stop.
import { StateEffect, StateField, RangeSet } from '@codemirror/state';
import { Decoration, EditorView, GutterMarker, gutter, keymap } from '@codemirror/view';

const toggleBreakpoint = StateEffect.define({ map: (line, change) => change.mapPos(line) });
const setCurrentLine = StateEffect.define();  // a line's start position, or null

class BreakpointMarker extends GutterMarker {
  toDOM() {
    const dot = document.createElement('span');
    dot.className = 'cm-breakpoint-dot';
    dot.textContent = '●';
    return dot;
  }
}
const breakpointMarker = new BreakpointMarker();

// The breakpoints as markers at their lines' starts.
export const breakpointField = StateField.define({
  create: () => RangeSet.empty,
  update(set, transaction) {
    let next = set.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (!effect.is(toggleBreakpoint)) continue;
      let present = false;
      next.between(effect.value, effect.value, () => { present = true; });
      next = present
        ? next.update({ filter: (from) => from !== effect.value })
        : next.update({ add: [breakpointMarker.range(effect.value)] });
    }
    return next;
  },
});

const currentLineField = StateField.define({
  create: () => Decoration.none,
  update(set, transaction) {
    let next = set.map(transaction.changes);
    for (const effect of transaction.effects) {
      if (!effect.is(setCurrentLine)) continue;
      next = effect.value == null ? Decoration.none : Decoration.set([Decoration.line({ class: 'cm-run-line' }).range(effect.value)]);
    }
    return next;
  },
  provide: (field) => EditorView.decorations.from(field),
});

let onToggle = () => {};

function toggleAt(view, position) {
  const line = view.state.doc.lineAt(position);
  view.dispatch({ effects: toggleBreakpoint.of(line.from) });
  onToggle(line.number);
  return true;
}

// The extensions every file's editor state has.
export function runExtensions() {
  return [
    breakpointField,
    currentLineField,
    gutter({
      class: 'cm-breakpoint-gutter',
      markers: (view) => view.state.field(breakpointField),
      initialSpacer: () => breakpointMarker,
      domEventHandlers: {
        mousedown(view, block) { return toggleAt(view, block.from); },
      },
    }),
    keymap.of([{ key: 'F9', run: (view) => toggleAt(view, view.state.selection.main.head) }]),
  ];
}

// Called with the line number after every toggle in the editor.
export function onBreakpointToggle(callback) { onToggle = callback; }

// Toggles the breakpoint of the cursor's line in `view`.
export function toggleCursorLine(view) { return toggleAt(view, view.state.selection.main.head); }

// The line numbers of the breakpoints in `state`.
export function breakpointLines(state) {
  const lines = [];
  const set = state.field(breakpointField, false);
  if (!set) return lines;
  for (let cursor = set.iter(); cursor.value; cursor.next()) lines.push(state.doc.lineAt(cursor.from).number);
  return lines;
}

// The effect that marks `line` (a number, or null for none) as the PC's line.
export function currentLineEffect(state, line) {
  if (line == null || line < 1 || line > state.doc.lines) return setCurrentLine.of(null);
  return setCurrentLine.of(state.doc.line(line).from);
}
