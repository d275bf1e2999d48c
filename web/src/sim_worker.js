// The page's simulator in a worker: korvax-sim.js (web/sim_module.cpp) runs
// the program in slices, so that Pause, steps and inputs are answered between
// two of them, at the chosen speed: a multiple of real time at the crystal,
// or as fast as it goes. While running it reports about 60 times a second;
// at every stop it sends the whole state.
//
// Messages in: {type: 'load', hex, chip, crystal, breakpoints, wiring},
// 'run', 'over', 'pause', 'step', 'back', 'reset', {type: 'breakpoints',
// addresses}, {type: 'speed', factor} (0: as fast as possible), {type:
// 'uart', bytes}, {type: 'pin', port, bit, level}, {type: 'board', input},
// {type: 'wiring', wiring}, 'vcd'. Out: 'ready', 'loaded', 'progress',
// 'stopped', 'vcd', 'boardError', 'error'.
/* global importScripts, createSimulator */
import { createBoard } from './board_bridge.js';

importScripts('korvax-sim.js');

const MODE_CONTINUE = 1, MODE_OVER = 2;
const GOES_ON = -1;
const FRAME_MS = 15;        // a progress report at most this often: 60 a second or more
const SLICE_MS = 8;         // wall time of one slice at full speed
const RATE_WINDOW_MS = 500;  // the speed shown is measured over this long

let sim = null;
let machine = 0;
let board = null;           // the board of the wiring (board_bridge.js), or null
let crystal = 12e6;
let speed = 1;
let running = false;
let sliceCycles = 65536;
let lastTick = 0;
let lastFrame = 0;
let sentChanges = 0;         // pin changes the page has
let rateMark = null;         // {time, instructions} at the start of the speed window
let rate = 0;                // instructions per second while running

// A zero-delay turn of the event loop, which lets messages in between slices.
const channel = new MessageChannel();
channel.port1.onmessage = () => tick();
const soon = () => channel.port2.postMessage(0);

const ready = createSimulator().then((module) => { sim = module; });

function string(pointer) { return pointer ? sim.UTF8ToString(pointer) : null; }

// The pin changes the page has not got: the first `from` it keeps, then `changes`.
function pinDelta() {
  const count = sim._sim_pin_change_count(machine);
  const from = Math.min(sim._sim_pins_kept(machine), sentChanges);
  const base = sim._sim_pin_changes(machine) / 8;
  const changes = sim.HEAPF64.slice(base + 2 * from, base + 2 * count);
  sentChanges = count;
  return { from, changes, full: sim._sim_trace_full(machine) === 1 };
}

function takeOutput() {
  const pointer = sim._sim_take_output(machine);
  const size = sim._sim_output_size(machine);
  return size ? sim.HEAPU8.slice(pointer, pointer + size) : null;
}

function summary() {
  return {
    pc: sim._sim_pc(machine),
    cycles: sim._sim_cycles(machine),
    instructions: sim._sim_instructions(machine),
    seconds: sim._sim_seconds(machine),
    rate,
    running,
    startPins: [0, 1, 2, 3].map((port) => sim._sim_pins_at_start(machine, port)),
    output: takeOutput(),
    pins: pinDelta(),
    board: board ? board.state() : null,
  };
}

function copy(pointer, size) { return sim.HEAPU8.slice(pointer, pointer + size); }

// Everything the views show at a stop. `reason`: a word the page explains.
function report(reason) {
  const message = {
    type: 'stopped',
    reason,
    ...summary(),
    iram: copy(sim._sim_iram(machine), 256),
    sfr: copy(sim._sim_peek_sfrs(machine), 128),
    xram: copy(sim._sim_xram(machine), 0x10000),
    psw: sim._sim_psw(machine),
    history: sim._sim_history_position(machine) - sim._sim_history_earliest(machine),
  };
  postMessage(message, [message.xram.buffer, message.iram.buffer, message.sfr.buffer]);
}

// sim::Event values and the step over's end, as the page names them.
const REASONS = ['step', 'undefined opcode', 'outside code', 'power down', 'breakpoint', 'watch', 'stack overflow',
  'self loop'];
const reasonOf = (code) => (code === 100 ? 'step' : REASONS[code] ?? `event ${code}`);

function startRun(mode) {
  sim._sim_start(machine, mode);
  running = true;
  lastTick = performance.now();
  rateMark = { time: lastTick, instructions: sim._sim_instructions(machine) };
  rate = 0;
  soon();
}

function stopRun(reason) {
  running = false;
  report(reason);
}

function tick() {
  if (!running) return;
  const now = performance.now();
  // Real time: the cycles the crystal made since the last slice (at most a
  // full-speed slice's worth, so that a slow machine does not fall behind
  // forever); full speed: slices sized to SLICE_MS.
  const due = speed > 0 ? ((now - lastTick) / 1000) * (crystal / 12) * speed : Infinity;
  const cycles = Math.min(due, sliceCycles);
  lastTick = now;
  let result = GOES_ON;
  if (cycles >= 1) {
    result = sim._sim_slice(machine, cycles);
    const took = performance.now() - now;
    if (result === GOES_ON && cycles === sliceCycles) sliceCycles = Math.max(1000, Math.min(5e7, sliceCycles * (SLICE_MS / Math.max(took, 0.5))));
  }
  if (result !== GOES_ON) {
    stopRun(reasonOf(result));
    return;
  }
  const after = performance.now();
  if (after - rateMark.time >= RATE_WINDOW_MS) {
    const instructions = sim._sim_instructions(machine);
    rate = ((instructions - rateMark.instructions) * 1000) / (after - rateMark.time);
    rateMark = { time: after, instructions };
  }
  if (after - lastFrame >= FRAME_MS) {
    lastFrame = after;
    postMessage({ type: 'progress', ...summary() });
  }
  // Behind the speed asked for: on at once; else wait for the crystal.
  if (due > sliceCycles) soon();
  else setTimeout(tick, 4);
}

// The board of the wiring on the machine, after the worker's own observer;
// null, or why the wiring was refused.
function attachBoard(wiring) {
  board?.destroy();
  board = null;
  if (!wiring) return null;
  try {
    board = createBoard(sim, sim._sim_machine(machine), wiring);
    return null;
  } catch (e) {
    return `The board's wiring was refused: ${e.message ?? e}`;
  }
}

// After the machine's state was replaced (reset, step back), the parts
// drive their pins again.
function syncBoard() { board?.sync(); }

function load({ hex, chipOption, crystal: hz, breakpoints, wiring }) {
  running = false;
  board?.destroy();
  board = null;
  if (machine) sim._sim_destroy(machine);
  crystal = hz > 0 ? hz : 12e6;
  const chip = chipOption ? sim.ccall('sim_chip_of_option', 'number', ['string'], [chipOption]) : -1;
  machine = sim._sim_create(chip >= 0 ? chip : 1, crystal);  // the 8032 when the chip is not one of the simulator's
  sentChanges = 0;
  const error = sim.ccall('sim_load_hex', 'string', ['number', 'string'], [machine, hex]);
  if (error) return postMessage({ type: 'error', message: `The object file cannot be loaded: ${error}` });
  setBreakpoints(breakpoints ?? []);
  const boardError = attachBoard(wiring);
  const names = string(sim._sim_sfr_names(machine)).trim().split('\n').map((row) => {
    const [address, name] = row.split(' ');
    return [Number(address), name];
  });
  postMessage({ type: 'loaded', sfrNames: names, ramSize: sim._sim_ram_size(machine), boardError });
  report('loaded');
}

function setBreakpoints(addresses) {
  sim._sim_clear_breakpoints(machine);
  for (const address of addresses) sim._sim_set_breakpoint(machine, address, 1);
}

const handlers = {
  load,
  run: () => startRun(MODE_CONTINUE),
  over: () => startRun(MODE_OVER),
  pause: () => {
    if (!running) return;
    sim._sim_pause(machine);
    stopRun('pause');
  },
  step: () => {
    running = false;
    stopRun(reasonOf(sim._sim_step(machine)));
  },
  back: () => {
    running = false;
    const moved = sim._sim_step_back(machine);
    syncBoard();
    stopRun(moved ? 'step back' : 'history start');
  },
  reset: () => {
    running = false;
    sim._sim_reset(machine);
    syncBoard();
    sentChanges = 0;
    stopRun('reset');
  },
  breakpoints: ({ addresses }) => setBreakpoints(addresses),
  speed: ({ factor }) => { speed = factor; lastTick = performance.now(); },
  uart: ({ bytes }) => sim.ccall('sim_uart_input', null, ['number', 'array', 'number'], [machine, bytes, bytes.length]),
  pin: ({ port, bit, level }) => sim._sim_drive_pin(machine, port, bit, level),
  board: ({ input }) => {
    const refused = board ? board.input(input) : 'no board is wired';
    if (refused) postMessage({ type: 'boardError', message: refused });
    else if (!running) postMessage({ type: 'progress', ...summary() });
  },
  wiring: ({ wiring }) => {
    const refused = attachBoard(wiring);
    postMessage({ type: refused ? 'boardError' : 'progress', message: refused, ...summary() });
  },
  vcd: () => postMessage({ type: 'vcd', text: string(sim._sim_vcd(machine)) }),
};

onmessage = async ({ data }) => {
  await ready;
  const message = typeof data === 'string' ? { type: data } : data;
  if (message.type !== 'load' && message.type !== 'speed' && !machine) return;
  try {
    handlers[message.type]?.(message);
  } catch (e) {
    running = false;
    postMessage({ type: 'error', message: `The simulator failed: ${e.message ?? e}` });
  }
};

ready.then(() => postMessage({ type: 'ready' }));
