// The playground page: source files in tabs, the options as controls, one
// assembly per click in a fresh WebAssembly instance, the output files in
// panes, and the object file for download.
import { EditorState, Compartment, EditorSelection } from '@codemirror/state';
import { EditorView, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter, drawSelection, highlightSpecialChars } from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { syntaxHighlighting } from '@codemirror/language';
import { classHighlighter } from '@lezer/highlight';

import { asmLanguage } from './asm_language.js';
import { assemble } from './assembler.js';
import { makeControls, optionWords, chipOf } from './options.js';
import { checkRecords, hexToBinary, parseImageSize } from './hex_image.js';
import { wordLists } from './word_lists.js';
import { runExtensions, setupRun } from './run_panel.js';
import { download } from './download.js';
import { EXAMPLES } from './examples.js';

const CONTROLS = makeControls(wordLists.chipGroups);
const $ = (id) => document.getElementById(id);
const language = new Compartment();

// Source files: the first is the main file, the others are include files.
let files = [];
let active = 0;
let lastRun = null;
let runs = 0;
// The virtual board's wiring ({parts: [...]}), kept with the sources.
let boardWiring = EXAMPLES[0].wiring;
let runPanel = null;
function getBoardWiring() { return boardWiring; }
function setBoardWiring(wiring) { boardWiring = wiring; }

function currentChip() { return chipOf(controlValues()); }

function newState(text) {
  return EditorState.create({
    doc: text,
    extensions: [
      lineNumbers(),
      highlightActiveLineGutter(),
      highlightSpecialChars(),
      history(),
      drawSelection(),
      highlightActiveLine(),
      syntaxHighlighting(classHighlighter),
      language.of(asmLanguage(wordLists, currentChip())),
      keymap.of([{ key: 'Mod-Enter', run: () => { runAssembly(); return true; } }, ...defaultKeymap, ...historyKeymap]),
      EditorView.contentAttributes.of({ 'aria-label': 'Source text' }),
      runExtensions(),
    ],
  });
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
}

function setFiles(list) {
  files = list.map((f) => ({ name: f.name, state: newState(f.text) }));
  active = 0;
  if (view) view.setState(files[0].state);
  renderTabs();
}

function addFile(name, text) {
  saveActive();
  const existing = files.findIndex((f) => f.name === name);
  if (existing >= 0) {
    files[existing].state = newState(text);
    if (existing === active) view.setState(files[existing].state);
    showFile(existing);
    return;
  }
  files.push({ name, state: newState(text) });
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
}

// Error file entries: "file <tab> line-in-file <tab> line message"; a line
// without that head continues the entry above it.
const ENTRY = /^(.*?) \t\s*(\d+) \t\s*\d+ /;

function fillErrorPane(text) {
  const pane = $('pane-err');
  pane.replaceChildren();
  if (text == null) return;
  let target = null;
  for (const line of text.split(/(?<=\n)/)) {
    const match = ENTRY.exec(line);
    if (match) target = { file: match[1], line: Number(match[2]) };
    if (!target || line.trim() === '' || (!match && /error\(s\) encountered/.test(line))) {
      pane.append(line);
      continue;
    }
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'entry';
    button.dataset.file = target.file;
    button.dataset.line = String(target.line);
    button.title = `Go to line ${target.line} of ${target.file}`;
    const { file, line: number } = target;
    button.addEventListener('click', () => goToLine(file, number));
    const body = line.replace(/\n$/, '');
    button.textContent = body;
    pane.append(button);
    if (body !== line) pane.append('\n');
  }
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
  showFile(index);
  const doc = view.state.doc;
  const line = doc.line(Math.min(Math.max(number, 1), doc.lines));
  view.dispatch({ selection: EditorSelection.cursor(line.from), effects: EditorView.scrollIntoView(line.from, { y: 'center' }) });
  view.focus();
}

function setStatus(text) { $('status').textContent = text; }

function fillPane(id, text) {
  const pane = $(id);
  pane.textContent = text ?? '';
  pane.classList.toggle('absent', text == null);
}

async function runAssembly() {
  saveActive();
  const button = $('assemble');
  button.disabled = true;
  setStatus('Assembling…');
  try {
    const sources = files.map((f) => ({ name: f.name, text: f.state.doc.toString() }));
    const start = performance.now();
    const run = await assemble(window.createKorvax, 'korvax-web.wasm', sources, commandArgs());
    const took = performance.now() - start;
    lastRun = run;
    fillPane('pane-console', run.console);
    fillPane('pane-lst', run.outputs.lst);
    fillPane('pane-map', run.outputs.map);
    fillPane('pane-obj', run.outputs.obj);
    fillErrorPane(run.outputs.err);
    const hasObject = run.outputs.obj != null && run.outputs.obj !== '';
    for (const id of ['download-obj', 'download-hex', 'download-bin']) $(id).disabled = !hasObject;
    $('download-message').textContent = '';
    setStatus(`Exit status ${run.status}: ${run.status === 0 ? 'no errors' : 'see the console and the error file'} (assembled in ${Math.round(took)} ms).`);
    $('status').dataset.exit = String(run.status);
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
  $('download-obj').addEventListener('click', () => download(`${objectBase()}.obj`, lastRun.outputs.obj, 'text/plain'));
  $('download-hex').addEventListener('click', () => {
    const checked = checkRecords(lastRun.outputs.obj);
    if (checked.error) return message(checked.error);
    message('');
    download(`${objectBase()}.hex`, lastRun.outputs.obj, 'text/plain');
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
    setFiles([example]);
    setBoardWiring(example.wiring ?? { parts: [] });
    runPanel?.setWiring(boardWiring);
    optionsChanged();
  });

  $('open-files').addEventListener('change', async (event) => {
    const chosen = [...event.target.files];
    if (chosen.length === 0) return;
    const loaded = await Promise.all(chosen.map(async (f) => ({ name: f.name, text: await f.text() })));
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
  });
}

buildControls();
setupFiles();
setupDownloads();
setFiles([EXAMPLES[0]]);
$('example').value = EXAMPLES[0].name;
view = new EditorView({ state: files[0].state, parent: $('editor') });
optionsChanged();
$('assemble').addEventListener('click', runAssembly);
document.addEventListener('keydown', (event) => {
  if (event.key === 'Enter' && (event.ctrlKey || event.metaKey) && !view.hasFocus) runAssembly();
});
runPanel = setupRun({
  files: () => files, active: () => active, view: () => view, showFile, saveActive, commandArgs, chipWord: currentChip,
  boardWiring: getBoardWiring, setBoardWiring,
});
document.body.dataset.ready = 'true';
