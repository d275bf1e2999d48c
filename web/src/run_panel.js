// Running the program in the page: the controls (Run, Pause, Step, Step
// over, Step back, Reset, speed, crystal), the simulator's worker, the
// editor's breakpoints and current line tied to addresses through the map
// file, the state views, the logic view with its VCD file, and a terminal
// for the UART. main.js calls setupRun once with what it holds.
import { EditorView } from '@codemirror/view';

import { assemble } from './assembler.js';
import { download } from './download.js';
import { parseMap } from './map_lines.js';
import { breakpointLines, currentLineEffect, onBreakpointToggle, runExtensions, toggleCursorLine } from './run_editor.js';
import { BoardView } from './board_view.js';
import { DebugViews } from './debug_views.js';
import { LogicView, parsePins, timeText } from './run_logic.js';

export { runExtensions };

const SPEEDS = [
  ['1', 'Real time'], ['10', '10 × real time'], ['100', '100 × real time'], ['1000', '1000 × real time'],
  ['0', 'As fast as possible'],
];
const WINDOWS = [['0', 'the whole run'], ['10', 'the last 10 s'], ['1', 'the last 1 s'], ['0.1', 'the last 100 ms'],
  ['0.01', 'the last 10 ms'], ['0.001', 'the last 1 ms']];
const STOP_TEXT = {
  loaded: 'Loaded and reset', step: 'Stepped', breakpoint: 'Stopped at a breakpoint', pause: 'Paused',
  'self loop': 'The program ended: it jumps to itself', 'step back': 'Stepped back',
  'history start': 'The history holds no earlier step', reset: 'Reset', 'undefined opcode': 'Stopped: undefined opcode A5h',
  'outside code': 'Stopped: the PC left the loaded code', 'power down': 'Stopped: power down (PCON.PD)',
  'stack overflow': 'Stopped: the stack ran past the internal RAM', watch: 'Stopped at a watch',
};

const PANEL = `
<h2 id="run-heading">Run</h2>
<div class="toolbar" role="toolbar" aria-label="Run controls">
  <button id="run-go" type="button" class="primary">Run</button>
  <button id="run-pause" type="button" disabled>Pause</button>
  <button id="run-step" type="button">Step</button>
  <button id="run-over" type="button">Step over</button>
  <button id="run-back" type="button" disabled>Step back</button>
  <button id="run-reset" type="button">Reset</button>
  <button id="run-breakpoint" type="button" title="F9 in the editor">Toggle breakpoint</button>
</div>
<div class="toolbar">
  <span class="field"><label for="run-speed-choice">Speed</label><select id="run-speed-choice"></select></span>
  <span class="field"><label for="run-crystal">Crystal in MHz</label>
  <input id="run-crystal" type="text" inputmode="decimal" size="6" value="12" spellcheck="false"></span>
</div>
<p id="run-status" role="status" aria-live="polite">Run assembles the source and starts it; click the editor's left margin (or press F9) to set a breakpoint.</p>
<dl class="run-figures">
  <div><dt>Cycles</dt><dd id="run-cycles">0</dd></div>
  <div><dt>Simulated time</dt><dd id="run-time">0 s</dd></div>
  <div><dt>Instructions</dt><dd id="run-instructions">0</dd></div>
  <div><dt>Speed</dt><dd id="run-speed">-</dd></div>
</dl>
<section class="run-board" aria-labelledby="board-heading">
  <h3 id="board-heading">Board</h3>
  <div id="run-board"></div>
</section>
<div id="run-views" class="run-views" aria-label="Machine state"></div>
<div class="toolbar">
  <span class="field"><label for="xram-base">External RAM from (hex)</label>
  <input id="xram-base" type="text" size="6" value="0000" spellcheck="false"></span>
</div>
<section class="run-logic" aria-labelledby="logic-heading">
  <h3 id="logic-heading">Logic view</h3>
  <div class="toolbar">
    <span class="field"><label for="logic-pins">Pins shown</label>
    <input id="logic-pins" type="text" size="18" value="P1.0 P3.1" spellcheck="false" aria-describedby="logic-hint"></span>
    <span class="field"><label for="logic-window">Time shown</label><select id="logic-window"></select></span>
    <button id="logic-export" type="button">Export VCD file</button>
  </div>
  <p id="logic-hint" class="hint">Pins as P0.0 to P3.7, separated by blanks; the VCD file holds all 32 pins, as korvax-run --vcd writes it.</p>
  <canvas id="logic-canvas" role="img"></canvas>
  <p id="logic-summary" class="hint"></p>
  <table class="logic-changes"><caption>Last changes of the pins shown</caption>
    <thead><tr><th scope="col">Time</th><th scope="col">Cycle</th><th scope="col">Pin</th><th scope="col">Level</th></tr></thead>
    <tbody id="logic-changes"></tbody></table>
</section>
<section id="run-serial" class="run-terminal" aria-labelledby="terminal-heading">
  <h3 id="terminal-heading">Serial port (UART)</h3>
  <p class="hint">The bytes the UART sent, as they are; a terminal on the board shows them as text.</p>
  <pre id="run-terminal" tabindex="0" aria-labelledby="terminal-heading" aria-live="off"></pre>
  <div class="toolbar">
    <span class="field"><label for="uart-input">Send to the UART</label>
    <input id="uart-input" type="text" size="20" spellcheck="false"></span>
    <button id="uart-send" type="button">Send</button>
    <button id="terminal-clear" type="button">Clear</button>
  </div>
</section>`;

const $ = (id) => document.getElementById(id);
const hex = (value, digits) => value.toString(16).toUpperCase().padStart(digits, '0');
const plainName = (name) => name.replace(/\\/g, '/').split('/').pop().toLowerCase();

// host: {files(), active(), view(), showFile(index), saveActive(), commandArgs(), chipWord(),
// boardWiring(), setBoardWiring(wiring)}; the returned object's setWiring(wiring)
// shows another wiring (an example's).
export function setupRun(host) {
  const root = $('run');
  root.innerHTML = PANEL;
  // The buttons join Assemble in the page's action bar when it has a place for them.
  const place = $('run-controls');
  const bar = root.querySelector('[role="toolbar"]');
  if (place) {
    place.append(...bar.children);
    bar.remove();
  }
  for (const [value, text] of SPEEDS) $('run-speed-choice').append(new Option(text, value));
  for (const [value, text] of WINDOWS) $('logic-window').append(new Option(text, value));

  const worker = new Worker('sim_worker.js');
  let loaded = null;          // {key, map, crystal} of the program in the worker
  let waitDone = null;        // resolves the wait for the worker's load
  let running = false;
  let lastDrawn = 0;
  let frames = 0;             // reports shown (the board redrawn in each)
  const views = new DebugViews($('run-views'), { xramBase: () => parseInt($('xram-base').value, 16) || 0 });
  const logic = new LogicView({ canvas: $('logic-canvas'), list: $('logic-changes'), summary: $('logic-summary') });
  const status = (text) => { $('run-status').textContent = text; };

  // The board: its wiring is kept by main.js with the source; a change
  // rewires the board of the program loaded at once.
  const serialShown = (wiring) => { $('run-serial').hidden = wiring.parts.some((part) => part.type === 'terminal'); };
  const board = new BoardView($('run-board'), {
    wiring: host.boardWiring(),
    onInput: (input) => { if (loaded) worker.postMessage({ type: 'board', input }); },
    onWiringChange: (wiring) => {
      host.setBoardWiring(wiring);
      serialShown(wiring);
      if (loaded) worker.postMessage({ type: 'wiring', wiring });
    },
  });
  serialShown(host.boardWiring());

  function readPins() {
    const chosen = parsePins($('logic-pins').value);
    if (chosen.error) return status(chosen.error);
    logic.pins = chosen.pins;
    logic.draw();
  }
  readPins();
  $('logic-pins').addEventListener('change', readPins);
  $('logic-window').addEventListener('change', () => {
    logic.windowSeconds = Number($('logic-window').value);
    logic.draw();
  });
  $('xram-base').addEventListener('change', () => views.redraw());

  // {name, text, bytes} of every file, as Assemble reads them.
  const sources = () => host.sources();

  function crystalHz() {
    const mhz = Number($('run-crystal').value.replace(',', '.'));
    return mhz > 0 && mhz <= 100 ? mhz * 1e6 : null;
  }

  // The run's assembly always writes the object and map files.
  function runArgs() {
    const args = host.commandArgs();
    for (const word of ['-o', '-m']) if (!args.includes(word)) args.push(word);
    return args;
  }

  // The address of every breakpoint line with code; lines without code are named.
  function breakpointAddresses(map) {
    const addresses = [];
    const empty = [];
    host.files().forEach((file, index) => {
      const state = index === host.active() ? host.view().state : file.state;
      const lines = [...map.byLine.entries()].find(([name]) => plainName(name) === plainName(file.name))?.[1];
      for (const line of breakpointLines(state)) {
        const address = lines?.get(line);
        if (address == null) empty.push(`${file.name} line ${line}`);
        else addresses.push(address);
      }
    });
    return { addresses, empty };
  }

  // Assembles and loads when the source, options or crystal changed since
  // the last load; false when the program cannot run.
  async function ensureLoaded() {
    const crystal = crystalHz();
    if (!crystal) {
      status('Give the crystal in MHz, above 0 and up to 100, such as 12 or 11.0592.');
      return false;
    }
    const files = sources();
    const args = runArgs();
    const key = JSON.stringify([files.map((f) => [f.name, f.text]), args, crystal]);
    if (loaded?.key === key) return true;
    status('Assembling for the run…');
    const run = await assemble(window.createKorvax, 'korvax-web.wasm', files, args);
    if (run.status !== 0 || !run.outputs.obj) {
      status(`The program cannot run: the assembly ended with status ${run.status}; Assemble shows its errors.`);
      loaded = null;
      return false;
    }
    const map = parseMap(run.outputs.map);
    const { addresses } = breakpointAddresses(map);
    const chip = host.chipWord();
    const ready = new Promise((done) => { waitDone = done; });
    worker.postMessage({
      type: 'load', hex: run.outputs.obj, chipOption: chip ? `-${chip}` : '', crystal, breakpoints: addresses,
      wiring: host.boardWiring(),
    });
    loaded = { key, map, crystal, sorted: [...map.byAddress.keys()].sort((a, b) => a - b) };
    $('run-terminal').textContent = '';
    await ready;
    return loaded != null;
  }

  // The source line of `pc`: the map's address at or below it.
  function lineOf(pc) {
    const sorted = loaded?.sorted ?? [];
    let low = 0, high = sorted.length - 1, found = -1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      if (sorted[middle] <= pc) { found = middle; low = middle + 1; } else high = middle - 1;
    }
    return found < 0 ? null : loaded.map.byAddress.get(sorted[found]);
  }

  // Marks the PC's line (null: none) in every file, showing its file.
  function markLine(pc) {
    const where = pc == null ? null : lineOf(pc);
    const files = host.files();
    const target = where ? files.findIndex((f) => plainName(f.name) === plainName(where.file)) : -1;
    if (target >= 0 && target !== host.active()) host.showFile(target);
    host.saveActive();
    files.forEach((file, index) => {
      const line = index === target ? where.line : null;
      if (index === host.active()) {
        const view = host.view();
        const effects = [currentLineEffect(view.state, line)];
        if (line != null) {
          const position = view.state.doc.line(Math.min(line, view.state.doc.lines)).from;
          effects.push(EditorView.scrollIntoView(position, { y: 'nearest' }));
        }
        view.dispatch({ effects });
        file.state = view.state;
      } else {
        file.state = file.state.update({ effects: currentLineEffect(file.state, line) }).state;
      }
    });
    return where;
  }

  function setRunning(on) {
    running = on;
    $('run-pause').disabled = !on;
    for (const id of ['run-go', 'run-step', 'run-over']) $(id).disabled = on;
    root.dataset.running = String(on);
  }

  function showFigures(state) {
    $('run-cycles').textContent = state.cycles.toLocaleString('en-US');
    $('run-time').textContent = timeText(state.seconds);
    $('run-instructions').textContent = state.instructions.toLocaleString('en-US');
    if (state.running && state.rate > 0) $('run-speed').textContent = `${(state.rate / 1e6).toFixed(1)} million instructions/s`;
    $('run-speed').dataset.rate = String(Math.round(state.rate));
    if (state.output) {
      const terminal = $('run-terminal');
      terminal.textContent += String.fromCharCode(...state.output);
      terminal.scrollTop = terminal.scrollHeight;
    }
    logic.startPins = state.startPins;
    logic.add(state.pins, state.cycles);
    // While running the drawing follows at most 10 times a second.
    const now = performance.now();
    if (!state.running || now - lastDrawn >= 100) {
      logic.draw();
      lastDrawn = now;
    }
    if (state.board) board.update(state.board);
    root.dataset.frames = String(++frames);
  }

  worker.onmessage = ({ data }) => {
    if (data.type === 'loaded') {
      views.setChip(data.sfrNames, data.ramSize);
      logic.clear([0xff, 0xff, 0xff, 0xff], loaded?.crystal ?? 12e6);
      board.setError(data.boardError ?? '');
    } else if (data.type === 'progress') {
      showFigures(data);
    } else if (data.type === 'stopped') {
      setRunning(false);
      if (data.reason === 'reset' || data.reason === 'loaded') logic.clear(data.startPins, loaded?.crystal ?? 12e6);
      showFigures(data);
      views.update(data);
      $('run-back').disabled = data.history === 0;
      const where = markLine(data.pc);
      const place = where ? ` (${where.file} line ${where.line})` : '';
      status(`${STOP_TEXT[data.reason] ?? data.reason} at ${hex(data.pc, 4)}h${place}, cycle ${data.cycles.toLocaleString('en-US')}.`);
      root.dataset.stops = String(Number(root.dataset.stops ?? 0) + 1);
      root.dataset.reason = data.reason;
      if (waitDone) {
        waitDone();
        waitDone = null;
      }
    } else if (data.type === 'boardError') {
      board.setError(data.message);
      showFigures(data);
    } else if (data.type === 'vcd') {
      download(`${plainName(host.files()[0].name).replace(/\.[^.]*$/, '')}.vcd`, data.text, 'text/plain');
    } else if (data.type === 'error') {
      setRunning(false);
      status(data.message);
      loaded = null;
      if (waitDone) {
        waitDone();
        waitDone = null;
      }
    }
  };

  async function command(type) {
    if (running && type !== 'pause') return;
    if (type !== 'pause' && type !== 'back' && !(await ensureLoaded())) return;
    if (type === 'run' || type === 'over') {
      setRunning(true);
      markLine(null);
      status(type === 'run' ? 'Running…' : 'Stepping over…');
    }
    worker.postMessage(type);
  }

  const speed = () => worker.postMessage({ type: 'speed', factor: Number($('run-speed-choice').value) });
  speed();
  $('run-speed-choice').addEventListener('change', speed);
  $('run-go').addEventListener('click', () => command('run'));
  $('run-pause').addEventListener('click', () => command('pause'));
  $('run-step').addEventListener('click', () => command('step'));
  $('run-over').addEventListener('click', () => command('over'));
  $('run-back').addEventListener('click', () => { if (loaded && !running) worker.postMessage('back'); });
  $('run-reset').addEventListener('click', async () => {
    if (running) worker.postMessage('pause');
    if (await ensureLoaded()) worker.postMessage('reset');
  });
  $('run-breakpoint').addEventListener('click', () => {
    toggleCursorLine(host.view());
    host.view().focus();
  });
  onBreakpointToggle((line) => {
    if (!loaded) return;
    const { addresses, empty } = breakpointAddresses(loaded.map);
    worker.postMessage({ type: 'breakpoints', addresses });
    if (empty.length) status(`No code starts at ${empty.join(', ')}: a breakpoint there never stops.`);
    else status(`Breakpoints at ${addresses.map((a) => `${hex(a, 4)}h`).join(', ') || 'no line'} (line ${line} toggled).`);
  });
  $('logic-export').addEventListener('click', () => {
    if (!loaded) return status('Run the program first: the VCD file holds the pins of a run.');
    worker.postMessage('vcd');
  });
  const send = () => {
    const text = $('uart-input').value;
    if (!loaded || !text) return;
    const bytes = [...text].map((c) => c.charCodeAt(0)).filter((code) => code < 256);
    worker.postMessage({ type: 'uart', bytes });
    $('uart-input').value = '';
  };
  $('uart-send').addEventListener('click', send);
  $('uart-input').addEventListener('keydown', (event) => { if (event.key === 'Enter') send(); });
  $('terminal-clear').addEventListener('click', () => { $('run-terminal').textContent = ''; });
  window.addEventListener('resize', () => logic.draw());

  return {
    setWiring(wiring) {
      board.setWiring(wiring);
      serialShown(board.wiring());
      if (loaded) worker.postMessage({ type: 'wiring', wiring: board.wiring() });
    },
  };
}
