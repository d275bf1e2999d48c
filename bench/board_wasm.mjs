// The board's cost in the WebAssembly simulator under node: the
// instructions per second of a program that writes its ports in a tight
// loop, without a board and with every part wired to those ports, and the
// time of one snapshot (board_state_json and JSON.parse), the work of a
// frame of the page's 60.
//
//   node bench/board_wasm.mjs KORVAX-SIM.JS PROGRAM.obj [MILLION_INSTRUCTIONS]   (default 50)
//
// PROGRAM: any object file; bench/board_ports.asm is the port-heavy one.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

import { createBoard } from '../web/src/board_bridge.js';

const [modulePath, programPath, millions = '50'] = process.argv.slice(2);
if (!modulePath || !programPath) {
  console.error('usage: node board_wasm.mjs KORVAX-SIM.JS PROGRAM.obj [MILLION_INSTRUCTIONS]');
  process.exit(2);
}
const WIRING = { parts: [
  { type: 'leds', id: 'leds', pins: 'P1' },
  { type: 'switches', id: 'switches', pins: 'P3' },
  { type: 'seven_segment', id: 'display', segments: 'P2', digits: ['P1.0', 'P1.1', 'P1.2', 'P1.3'] },
  { type: 'keypad', id: 'keypad', rows: ['P1.4', 'P1.5', 'P1.6', 'P1.7'], columns: ['P0.0', 'P0.1', 'P0.2', 'P0.3'], any: 'P3.2' },
  { type: 'lcd', id: 'lcd', rs: 'P0.4', rw: 'P0.5', e: 'P0.6', data: 'P2', size: '40x2' },
  { type: 'terminal', id: 'terminal' },
] };

const sim = await createRequire(import.meta.url)(resolve(modulePath))();
const machine = sim._sim_create(1, 12e6);
const error = sim.ccall('sim_load_hex', 'string', ['number', 'string'], [machine, readFileSync(programPath, 'latin1')]);
if (error) throw new Error(`${programPath}: ${error}`);
const instructions = Number(millions) * 1e6;

function rate() {
  sim._sim_reset(machine);
  const start = process.hrtime.bigint();
  sim._sim_run_instructions(machine, instructions);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  return sim._sim_instructions(machine) / seconds;
}

const bare = rate();
const board = createBoard(sim, sim._sim_machine(machine), WIRING);
board.input({ part: 'keypad', action: 'press', key: '5' });
const wired = rate();
const frames = 600;
const start = process.hrtime.bigint();
for (let i = 0; i < frames; ++i) board.state();
const snapshot = Number(process.hrtime.bigint() - start) / 1e9 / frames;
console.log(`without a board: ${(bare / 1e6).toFixed(1)} million instructions/s`);
console.log(`with every part: ${(wired / 1e6).toFixed(1)} million instructions/s (${(wired / bare).toFixed(2)} of that)`);
console.log(`one snapshot: ${(snapshot * 1e6).toFixed(0)} us, ${(snapshot * 60 * 100).toFixed(2)} % of a second at 60 frames (node ${process.version})`);
board.destroy();
sim._sim_destroy(machine);
