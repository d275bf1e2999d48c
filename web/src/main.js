// The playground page: source files in tabs, the options as controls, one
// assembly per click in a fresh WebAssembly instance, the output files in
// panes with their errors and addresses marked in the editor, the object
// file for download, and the work kept in local storage and share links.
import { EditorState, Compartment, EditorSelection } from '@codemirror/state';
import { EditorView, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter, drawSelection, highlightSpecialChars } from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { syntaxHighlighting } from '@codemirror/language';
import { classHighlighter } from '@lezer/highlight';

import { asmLanguage } from './asm_language.js';
import { assemble, prepareAhead } from './assembler.js';
import { makeControls, optionWords, chipOf } from './options.js';
import { checkRecords, hexToBinary, parseImageSize } from './hex_image.js';
import { wordLists } from './word_lists.js';
import { runExtensions, setupRun } from './run_panel.js';
import { download } from './download.js';
import { EXAMPLES } from './examples.js';
import { BEYOND_LATIN1, bytesToText, describeBytes, lineEndOf, textToBytes, toByteCharacters } from './file_bytes.js';
import { tieListing } from './listing_ties.js';
import { listingRowAt, markedErrors, setMarks, sourceMarks } from './source_marks.js';
import { TextPane, copyText, fillErrorTable, parseErrorFile } from './panes.js';
import { shareFragment, sharedWork, storeWork, storedWork } from './saved_work.js';

const CONTROLS = makeControls(wordLists.chipGroups);
const $ = (id) => document.getElementById(id);
const language = new Compartment();

// Source files: the first is the main file, the others are include files.
// Each keeps the text it was loaded with (its bytes as Latin-1) and the
// editor document of that moment: while the document is that one, the file
// is assembled as those bytes, line ends and all.
let files = [];
let active = 0;
let lastRun = null;
let lastTies = null;  // the listing pane's ties to source lines
let runs = 0;
let runPanel = null;  // the run's controls, views and board

// The board's wiring (plain JSON), kept with the work: the board's view
// sets it when the user rewires; the page loads it with kept work, a share
// link or an example (through wiringLoaded, where the view is to be told).
let boardWiring = EXAMPLES[0].wiring ?? { parts: [] };
function getBoardWiring() { return boardWiring; }
function setBoardWiring(wiring) {
  boardWiring = wiring;
  scheduleSave();
}
function wiringLoaded(wiring) {
  boardWiring = wiring ?? { parts: [] };
  runPanel?.setWiring(boardWiring);
}

function currentChip() { return chipOf(controlValues()); }

// A character beyond Latin-1 typed or pasted is written as its UTF-8 bytes
// (see file_bytes.js), and the page says so beside the editor.
const latin1Input = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged) return tr;
  const fixes = [];
  tr.changes.iterChanges((fromA, toA, fromB, toB, inserted) => {
    const text = inserted.toString();
    if (!BEYOND_LATIN1.test(text)) return;
    for (const found of text.matchAll(/[^\u0000-\u00ff]/gu)) {
      const from = fromB + found.index;
      fixes.push({ from, to: from + found[0].length, insert: toByteCharacters(found[0]) });
    }
  });
  if (fixes.length === 0) return tr;
  const hex = (text) => [...text].map((c) => c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')).join(' ');
  const shown = fixes.slice(0, 3).map((f) => `${tr.newDoc.sliceString(f.from, f.to)} as ${hex(f.insert)}`).join(', ');
  queueMicrotask(() => { $('byte-note').textContent = `Not Latin-1, so written as its UTF-8 bytes: ${shown}${fixes.length > 3 ? ', …' : ''}.`; });
  return [tr, { changes: fixes, sequential: true }];
});

const marks = sourceMarks({ onAddressClick: (editor, pos) => showListingRow(editor.state, pos) });

function newState(text) {
  return EditorState.create({
    doc: text,
    extensions: [
      lineNumbers(),
      marks,
      highlightActiveLineGutter(),
      highlightSpecialChars(),
      history(),
      drawSelection(),
      highlightActiveLine(),
      latin1Input,
      syntaxHighlighting(classHighlighter),
      language.of(asmLanguage(wordLists, currentChip())),
      keymap.of([
        { key: 'Mod-Enter', run: () => { runAssembly(); return true; } },
        { key: 'Alt-l', run: (editor) => showListingRow(editor.state, editor.state.selection.main.head) },
        ...defaultKeymap, ...historyKeymap,
      ]),
      EditorState.tabSize.of(8),
      EditorView.contentAttributes.of({ 'aria-label': 'Source text' }),
      runExtensions(),
      EditorView.updateListener.of((update) => {
        if (!update.docChanged) return;
        scheduleSave();
        if (!$('editor-errors').hidden) listEditorErrors();
      }),
    ],
  });
}

// text: the file's bytes as Latin-1.
function newFile(name, text) {
  const state = newState(text);
  return { name, state, loaded: { doc: state.doc, text, bytes: null }, lineEnd: lineEndOf(text), bytesNote: describeBytes(text), errorCount: 0 };
}

// The file's bytes as Latin-1 text, as they are assembled and kept.
function textOf(file) {
  if (file.state.doc === file.loaded.doc) return file.loaded.text;
  return file.state.doc.sliceString(0, file.state.doc.length, file.lineEnd);
}

// Every file as the assembler reads it: {name, text, bytes}.
function currentSources() {
  saveActive();
  return files.map((f) => {
    const text = textOf(f);
    return { name: f.name, text, bytes: bytesOf(f, text) };
  });
}

function bytesOf(file, text) {
  if (file.state.doc !== file.loaded.doc) return textToBytes(text);
  file.loaded.bytes ??= textToBytes(text);
  return file.loaded.bytes;
}

let view;

function saveActive() {
  if (view && files[active]) files[active].state = view.state;
}

function showFile(index) {
  saveActive();
  active = index;
  view.setState(files[index].state);
  renderTabs();
  scheduleSave();
}

function renderTabs() {
  const tabs = $('file-tabs');
  tabs.replaceChildren();
  files.forEach((file, index) => {
    const tab = document.createElement('button');
    tab.type = 'button';
    tab.role = 'tab';
    tab.id = `tab-${index}`;
    tab.dataset.file = file.name;
    tab.setAttribute('aria-selected', String(index === active));
    tab.tabIndex = index === active ? 0 : -1;
    tab.textContent = index === 0 ? `${file.name} (main)` : file.name;
    if (file.errorCount > 0) {
      const badge = document.createElement('span');
      badge.className = 'badge';
      badge.textContent = `${file.errorCount} error${file.errorCount === 1 ? '' : 's'}`;
      tab.append(' ', badge);
    }
    tab.addEventListener('click', () => showFile(index));
    tab.addEventListener('keydown', (event) => {
      const step = { ArrowRight: 1, ArrowLeft: -1 }[event.key];
      if (!step) return;
      const next = (index + step + files.length) % files.length;
      showFile(next);
      $(`tab-${next}`).focus();
    });
    tabs.append(tab);
  });
  $('editor').setAttribute('aria-labelledby', `tab-${active}`);
  $('file-name').value = files[active].name;
  $('remove-file').disabled = active === 0;
  $('file-bytes').textContent = `${files[active].name}: ${files[active].bytesNote}.`;
  listEditorErrors();
}

// The errors marked in the shown file, as a list a screen reader reaches.
function listEditorErrors() {
  const list = $('editor-errors');
  const found = view ? markedErrors(view.state) : [];
  list.replaceChildren();
  list.hidden = found.length === 0;
  if (found.length === 0) return;
  const heading = document.createElement('span');
  heading.textContent = `Marked in ${files[active].name}:`;
  const items = document.createElement('ul');
  for (const { line, message } of found) {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'marked-error';
    button.textContent = `line ${line}: ${message.replace(/\n/g, '; ')}`;
    button.addEventListener('click', () => goToLine(files[active].name, line));
    item.append(button);
    items.append(item);
  }
  list.append(heading, items);
}

function setFiles(list) {
  files = list.map((f) => newFile(f.name, f.text));
  active = 0;
  if (view) view.setState(files[0].state);
  renderTabs();
}

function addFile(name, text) {
  saveActive();
  const existing = files.findIndex((f) => f.name === name);
  if (existing >= 0) {
    files[existing] = newFile(name, text);
    if (existing === active) view.setState(files[existing].state);
    showFile(existing);
    return;
  }
  files.push(newFile(name, text));
  showFile(files.length - 1);
}

function controlValues() {
  const values = {};
  for (const control of CONTROLS) {
    const element = $(control.id);
    if (element) values[control.id] = control.kind === 'checkbox' ? element.checked : element.value;
  }
  return values;
}

function setControlValues(values) {
  for (const control of CONTROLS) {
    const element = $(control.id);
    if (!(control.id in values)) continue;
    if (control.kind === 'checkbox') element.checked = Boolean(values[control.id]);
    else if (control.choices.some(([word]) => word === values[control.id])) element.value = values[control.id];
  }
}

function buildControls() {
  const box = $('controls');
  for (const control of CONTROLS) {
    const row = document.createElement('div');
    row.className = control.kind === 'select' ? 'control stacked' : 'control';
    const label = document.createElement('label');
    label.htmlFor = control.id;
    label.textContent = control.label;
    let input;
    if (control.kind === 'select') {
      input = document.createElement('select');
      for (const [word, text] of control.choices) input.append(new Option(text, word));
      row.append(label, input);
    } else {
      input = document.createElement('input');
      input.type = 'checkbox';
      row.append(input, label);
    }
    input.id = control.id;
    input.addEventListener('change', optionsChanged);
    box.append(row);
  }
}

function commandArgs() { return optionWords(CONTROLS, controlValues()); }

function optionsChanged() {
  $('command-line').textContent = ['korvax', files[0]?.name ?? '', ...commandArgs()].join(' ');
  // The chip decides which SFR, bit and vector names are coloured.
  const lang = asmLanguage(wordLists, currentChip());
  saveActive();
  for (const file of files) file.state = file.state.update({ effects: language.reconfigure(lang) }).state;
  view.setState(files[active].state);
  scheduleSave();
}

function fileIndexOf(name) {
  const plain = (n) => n.replace(/\\/g, '/').split('/').pop().toLowerCase();
  let index = files.findIndex((f) => f.name === name);
  if (index < 0) index = files.findIndex((f) => plain(f.name) === plain(name));
  return index;
}

function goToLine(name, number) {
  const index = fileIndexOf(name);
  if (index < 0) {
    setStatus(`${name} is not one of the files in the tabs.`);
    return;
  }
  if (index !== active) showFile(index);
  const doc = view.state.doc;
  const line = doc.line(Math.min(Math.max(number, 1), doc.lines));
  view.dispatch({ selection: EditorSelection.cursor(line.from), effects: EditorView.scrollIntoView(line.from, { y: 'center' }) });
  view.focus();
}

// From a source line to its line in the listing pane.
function showListingRow(state, pos) {
  const row = listingRowAt(state, pos);
  if (row == null) {
    setNote(lastTies ? 'This line has no line of its own in the listing (a regular listing shows the main file only).' : 'Assemble with a listing first.');
  } else {
    panes.lst.showRow(row);
  }
  return true;
}

// From a listing row to its source line.
function showSourceOf(row) {
  const tie = lastTies?.rows[row];
  if (tie) goToLine(tie.file, tie.line);
  else setNote('This listing line stands for no source line.');
}

function setStatus(text) { $('status').textContent = text; }
function setNote(text) { $('results-note').textContent = text; }

const panes = {};
function setupPanes() {
  panes.console = new TextPane($('pane-console'), { label: 'Console' });
  panes.lst = new TextPane($('pane-lst'), { label: 'Listing', onLine: showSourceOf });
  panes.map = new TextPane($('pane-map'), { label: 'Map file' });
  panes.obj = new TextPane($('pane-obj'), { label: 'Object file' });
  const names = { console: 'the console', err: 'the error file', lst: 'the listing', map: 'the map file', obj: 'the object file' };
  for (const button of document.querySelectorAll('button.copy')) {
    const kind = button.dataset.pane;
    button.setAttribute('aria-label', `Copy ${names[kind]}`);
    button.addEventListener('click', async () => {
      const text = kind === 'console' ? lastRun?.console : lastRun?.outputs[kind];
      if (text == null) return;
      const done = await copyText(text);
      setNote(done ? `Copied ${names[kind]} (${text.split('\n').length - (text.endsWith('\n') ? 1 : 0)} lines).` : `The browser refused to copy ${names[kind]}.`);
    });
  }
}

function fillPanes(run) {
  panes.console.set(run.console, { atEnd: true });
  for (const kind of ['lst', 'map', 'obj']) panes[kind].set(run.outputs[kind]);
  const errors = run.outputs.err == null ? null : parseErrorFile(run.outputs.err);
  const pane = $('pane-err');
  pane.classList.toggle('absent', errors == null);
  fillErrorTable(pane, errors, goToLine);
  for (const button of document.querySelectorAll('button.copy')) {
    const kind = button.dataset.pane;
    button.disabled = (kind === 'console' ? run.console : run.outputs[kind]) == null;
  }
  return errors;
}

// The errors and the listing's addresses marked in every file's editor.
function markSources(errors, bySource) {
  saveActive();
  const perFile = files.map(() => []);
  for (const entry of errors?.entries ?? []) {
    const index = fileIndexOf(entry.file);
    if (index >= 0) perFile[index].push({ line: entry.line, message: entry.message });
  }
  files.forEach((file, index) => {
    file.errorCount = perFile[index].length;
    const effects = setMarks.of({ errors: perFile[index], addresses: bySource?.get(file.name) ?? [] });
    if (index === active) view.dispatch({ effects });
    else file.state = file.state.update({ effects }).state;
  });
  saveActive();
  renderTabs();
}

function listingKind(args) {
  if (args.includes('-lx')) return 'extended';
  return args.includes('-l') ? 'regular' : 'none';
}

// Where the listing pane cannot give every file's lines their addresses (a
// regular listing leaves out the included files, or there is no listing),
// a second assembly with an extended listing, after the panes are shown,
// gives them. It changes no pane.
async function addressesFromExtendedListing(sources, args, run) {
  const words = args.filter((w) => !['-l', '-lx', '-d', '-dx', '-s'].includes(w));
  const hidden = await assemble(window.createKorvax, 'korvax-web.wasm', sources.map((s) => ({ name: s.name, bytes: s.bytes })), ['-lx', ...words]);
  if (run !== lastRun || hidden.outputs.lst == null) return;
  const ties = tieListing(hidden.outputs.lst, sources, true);
  // A line leads to the listing pane's row only where that listing shows it.
  for (const [file, lines] of ties.bySource) {
    lines.forEach((tie, line) => { tie.row = lastTies?.bySource.get(file)?.[line]?.row ?? null; });
  }
  markSources(parseErrorFile(lastRun.outputs.err), ties.bySource);
}

// After a run: the error table when there are errors, else the console,
// brought into sight when it is not.
function revealOutcome(errors) {
  const target = $(errors?.entries.length ? 'errors-pane' : 'console-pane');
  const box = target.getBoundingClientRect();
  if (box.top < 0 || box.top > window.innerHeight - 80) target.scrollIntoView({ block: 'start' });
}

async function runAssembly() {
  saveActive();
  const button = $('assemble');
  button.disabled = true;
  setStatus('Assembling…');
  try {
    const sources = currentSources();
    const args = commandArgs();
    const start = performance.now();
    const result = await assemble(window.createKorvax, 'korvax-web.wasm', sources, args);
    const took = performance.now() - start;
    lastRun = result;
    const errors = fillPanes(result);
    $('outputs').classList.add('assembled');
    const kind = listingKind(args);
    lastTies = result.outputs.lst != null && kind !== 'none' ? tieListing(result.outputs.lst, sources, kind === 'extended') : null;
    markSources(errors, lastTies?.bySource);
    if (!(lastTies && (kind === 'extended' || files.length === 1))) {
      setTimeout(() => addressesFromExtendedListing(sources, args, result).catch(() => {}), 0);
    }
    const hasObject = result.outputs.obj != null && result.outputs.obj !== '';
    for (const id of ['download-obj', 'download-hex', 'download-bin']) $(id).disabled = !hasObject;
    $('download-message').textContent = '';
    setNote('');
    setStatus(`Exit status ${result.status}: ${result.status === 0 ? 'no errors' : 'see the errors in the editor and the table'} (assembled in ${Math.round(took)} ms).`);
    $('status').dataset.exit = String(result.status);
    requestAnimationFrame(() => revealOutcome(errors));
  } catch (e) {
    setStatus(`The assembler could not run: ${e.message ?? e}`);
  } finally {
    button.disabled = false;
    document.body.dataset.runs = String(++runs);
  }
}

function objectBase() { return (lastRun.names.obj ?? 'object.obj').replace(/\.obj$/i, ''); }

// The .hex copy and the binary image follow the make rules: an object file
// whose records cannot make one image gives a message instead of a file.
function setupDownloads() {
  const message = (text) => { $('download-message').textContent = text; };
  $('download-obj').addEventListener('click', () => download(`${objectBase()}.obj`, lastRun.bytes.obj, 'text/plain'));
  $('download-hex').addEventListener('click', () => {
    const checked = checkRecords(lastRun.outputs.obj);
    if (checked.error) return message(checked.error);
    message('');
    download(`${objectBase()}.hex`, lastRun.bytes.obj, 'text/plain');
  });
  $('download-bin').addEventListener('click', () => {
    const size = parseImageSize($('image-size').value);
    const result = size.error ? size : hexToBinary(lastRun.outputs.obj, size.size);
    if (result.error) return message(result.error);
    message(`Binary image: ${result.image.length} bytes from 0000h, unused bytes FFh.`);
    download(`${objectBase()}.bin`, result.image, 'application/octet-stream');
  });
}

function setupFiles() {
  const examples = $('example');
  examples.append(new Option('Choose an example…', ''));
  for (const example of EXAMPLES) examples.append(new Option(example.title, example.name));
  examples.addEventListener('change', () => {
    const example = EXAMPLES.find((e) => e.name === examples.value);
    if (!example) return;
    setFiles([{ name: example.name, text: toByteCharacters(example.text) }]);
    wiringLoaded(example.wiring ?? { parts: [] });
    optionsChanged();
  });

  $('open-files').addEventListener('change', async (event) => {
    const chosen = [...event.target.files];
    if (chosen.length === 0) return;
    // Read as bytes: the editor shows them as Latin-1 (file_bytes.js).
    const loaded = await Promise.all(chosen.map(async (f) => ({ name: f.name, text: bytesToText(new Uint8Array(await f.arrayBuffer())) })));
    // A chosen .asm file becomes the main file; the others are include files.
    const main = loaded.findIndex((f) => /\.asm$/i.test(f.name));
    if (main >= 0) {
      setFiles([loaded[main]]);
      loaded.splice(main, 1);
    }
    for (const f of loaded) addFile(f.name, f.text);
    if (main >= 0) showFile(0);
    $('example').value = '';
    optionsChanged();
    event.target.value = '';
  });

  const addNamed = () => {
    const name = $('new-file-name').value.trim();
    if (!/^[^\s/\\]+$/.test(name)) {
      setStatus('Give the include file a name without blanks or slashes, such as part.inc.');
      return;
    }
    addFile(name, `; ${name}\n`);
    $('new-file-name').value = '';
  };
  $('add-file').addEventListener('click', addNamed);
  const rename = () => {
    const name = $('file-name').value.trim();
    if (name === files[active].name) return;
    if (!/^[^\s/\\]+$/.test(name) || files.some((f) => f.name === name)) {
      setStatus('A file name must be new, without blanks or slashes.');
      $('file-name').value = files[active].name;
      return;
    }
    files[active].name = name;
    renderTabs();
    optionsChanged();
  };
  $('file-name').addEventListener('change', rename);
  $('file-name').addEventListener('keydown', (event) => { if (event.key === 'Enter') rename(); });
  $('new-file-name').addEventListener('keydown', (event) => { if (event.key === 'Enter') addNamed(); });
  $('remove-file').addEventListener('click', () => {
    if (active === 0) return;
    files.splice(active, 1);
    active = Math.min(active, files.length - 1);
    view.setState(files[active].state);
    renderTabs();
    scheduleSave();
  });
  $('show-addresses').addEventListener('change', () => {
    $('editor').classList.toggle('no-addresses', !$('show-addresses').checked);
    view.requestMeasure();
  });
}

// The work now: what local storage and the share link keep.
function currentWork() {
  saveActive();
  return { files: files.map((f) => ({ name: f.name, text: textOf(f) })), active, options: controlValues(), wiring: boardWiring };
}

function applyWork(work) {
  setControlValues(work.options);
  setFiles(work.files);
  wiringLoaded(work.wiring);
  $('example').value = '';
  if (work.active !== 0) showFile(work.active);
}

let saveTimer = 0;
function scheduleSave() {
  if (!view) return;
  clearTimeout(saveTimer);
  saveTimer = setTimeout(saveNow, 300);
}
function saveNow() {
  clearTimeout(saveTimer);
  if (view) storeWork(currentWork());
}

function setupShare() {
  $('share').addEventListener('click', async () => {
    const link = `${location.origin}${location.pathname}${location.search}${await shareFragment(currentWork())}`;
    const field = $('share-link');
    field.value = link;
    field.parentElement.hidden = false;
    field.focus();
    field.select();
    const copied = await copyText(link);
    $('share-message').textContent = `${copied ? 'Copied: a' : 'A'} link of ${link.length} characters that opens this work, offline too.`;
  });
}

// A share link's work is now the kept work; the address bar drops the
// fragment, so that a reload shows the work as it is edited from here on.
function takeShared() {
  window.history.replaceState(null, '', `${location.pathname}${location.search}`);
  saveNow();
}

async function start() {
  buildControls();
  setupFiles();
  setupDownloads();
  setupPanes();
  setupShare();
  setFiles([{ name: EXAMPLES[0].name, text: toByteCharacters(EXAMPLES[0].text) }]);
  $('example').value = EXAMPLES[0].name;
  view = new EditorView({ state: files[0].state, parent: $('editor') });
  // A share link's work comes first (it then replaces the kept work), then
  // the work kept from the last visit.
  const shared = await sharedWork(location.hash);
  const work = shared ?? storedWork();
  if (work) applyWork(work);
  optionsChanged();
  if (shared) takeShared();
  // A share link opened in a tab that shows the page already.
  window.addEventListener('hashchange', async () => {
    const link = await sharedWork(location.hash);
    if (!link) return;
    applyWork(link);
    optionsChanged();
    takeShared();
  });
  $('assemble').addEventListener('click', runAssembly);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey) && !view.hasFocus) runAssembly();
  });
  runPanel = setupRun({
    files: () => files, sources: currentSources, active: () => active, view: () => view, showFile, saveActive, commandArgs,
    chipWord: currentChip, boardWiring: getBoardWiring, setBoardWiring,
  });
  window.addEventListener('pagehide', saveNow);
  document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') saveNow(); });
  document.body.dataset.ready = 'true';
  prepareAhead(window.createKorvax, 'korvax-web.wasm');
}

start();
