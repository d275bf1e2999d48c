// The result panes: each output file in a read-only editor view, which lays
// out only the lines in sight, so that a listing of thousands of lines fills
// its pane as fast as a short one; a copy button per pane; the error file as
// a table of its entries.
import { EditorState, EditorSelection } from '@codemirror/state';
import { EditorView, highlightActiveLine, keymap } from '@codemirror/view';

const LONG = 24;  // lines

// A text pane in `container` (its element holds the view); label names it
// for screen readers; onLine(row) is called for a click or Enter on a row
// (0-based) when given.
export class TextPane {
  constructor(container, { label, onLine }) {
    this.container = container;
    this.label = label;
    this.text = null;
    this.extensions = [
      EditorState.readOnly.of(true),
      EditorState.tabSize.of(8),
      EditorView.contentAttributes.of({ 'aria-label': label, 'aria-multiline': 'true' }),
      highlightActiveLine(),
    ];
    if (onLine) {
      const atCursor = (view) => { onLine(view.state.doc.lineAt(view.state.selection.main.head).number - 1); return true; };
      this.extensions.push(
        keymap.of([{ key: 'Enter', run: atCursor }]),
        EditorView.domEventHandlers({
          click: (event, view) => {
            const at = view.posAtCoords({ x: event.clientX, y: event.clientY });
            if (at != null) onLine(view.state.doc.lineAt(at).number - 1);
          },
        }),
      );
    }
    this.view = new EditorView({ state: this.stateOf(''), parent: container });
    this.set(null);
  }

  stateOf(text) { return EditorState.create({ doc: text, extensions: this.extensions }); }

  // text: the file's text, or null when the run wrote none.
  set(text, { atEnd = false } = {}) {
    this.text = text;
    this.container.classList.toggle('absent', text == null);
    this.container.classList.toggle('empty', text === '');
    const state = this.stateOf(text ?? '');
    // A long text gets a pane of fixed size, laid out apart from the page
    // (set before the view lays out its new text, so the page is laid out once).
    this.container.classList.toggle('long', state.doc.lines > LONG);
    this.view.setState(state);
    if (atEnd && text) this.view.dispatch({ effects: EditorView.scrollIntoView(text.length, { y: 'end' }) });
  }

  // Puts the cursor on `row` (0-based), brings it into sight and focuses it.
  showRow(row) {
    const doc = this.view.state.doc;
    const line = doc.line(Math.min(row + 1, doc.lines));
    this.view.dispatch({ selection: EditorSelection.cursor(line.from), effects: EditorView.scrollIntoView(line.from, { y: 'center' }) });
    this.view.focus();
  }
}

// Copies `text`, through the clipboard interface where the page may use it,
// else through a hidden text area; resolves to whether it worked.
export async function copyText(text) {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    const area = document.createElement('textarea');
    area.value = text;
    area.setAttribute('readonly', '');
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.append(area);
    area.select();
    const done = document.execCommand('copy');
    area.remove();
    return done;
  }
}

// Error file entries: "file <tab> line-in-file <tab> line message"; a line
// without that head continues the entry above it; other lines (the count
// at the top) are notes.
const ENTRY = /^(.*?) \t\s*(\d+) \t\s*(\d+) (.*)$/;

export function parseErrorFile(text) {
  const entries = [];
  const notes = [];
  for (const row of (text ?? '').split('\n')) {
    const match = ENTRY.exec(row);
    if (match) {
      entries.push({ file: match[1], line: Number(match[2]), message: match[4] });
    } else if (row.trim() !== '') {
      if (entries.length > 0 && !/error\(s\) encountered/.test(row)) entries[entries.length - 1].message += `\n${row.trim()}`;
      else notes.push(row.trim());
    }
  }
  return { entries, notes };
}

// Fills `container` with the error table; goTo(file, line) for a click.
export function fillErrorTable(container, parsed, goTo) {
  container.replaceChildren();
  if (!parsed) return;
  for (const note of parsed.notes) {
    const p = document.createElement('p');
    p.className = 'error-note';
    p.textContent = note;
    container.append(p);
  }
  if (parsed.entries.length === 0) return;
  const table = document.createElement('table');
  table.className = 'error-table';
  const head = table.createTHead().insertRow();
  for (const title of ['File', 'Line', 'Message']) {
    const th = document.createElement('th');
    th.scope = 'col';
    th.textContent = title;
    head.append(th);
  }
  const body = table.createTBody();
  for (const entry of parsed.entries) {
    const row = body.insertRow();
    row.insertCell().textContent = entry.file;
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'entry';
    button.dataset.file = entry.file;
    button.dataset.line = String(entry.line);
    button.textContent = String(entry.line);
    button.setAttribute('aria-label', `Line ${entry.line} of ${entry.file}: ${entry.message}`);
    button.title = `Go to line ${entry.line} of ${entry.file}`;
    button.addEventListener('click', () => goTo(entry.file, entry.line));
    row.insertCell().append(button);
    row.insertCell().textContent = entry.message;
  }
  container.append(table);
}
