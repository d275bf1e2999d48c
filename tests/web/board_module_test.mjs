// The board's functions in the simulator's WebAssembly module under node,
// through the worker's bridge (web/src/board_bridge.js): each example runs
// on its own wiring and its parts show what the native board tests see;
// inputs reach the program; bad wirings and events are refused with their
// message; a destroyed board lets go of its pins.
//   KORVAX_SIM_MODULE=wasm/web/korvax-sim.js KORVAX_BINARY=korvax node --test tests/web/board_module_test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import { createBoard } from '../../web/src/board_bridge.js';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const { KORVAX_SIM_MODULE, KORVAX_BINARY } = process.env;
const skip = !(KORVAX_SIM_MODULE && KORVAX_BINARY) && 'KORVAX_SIM_MODULE or KORVAX_BINARY is not set';
const CRYSTAL = 12e6;
const SECOND = CRYSTAL / 12;  // machine cycles

let simulator;
async function module() {
  simulator ??= await createRequire(import.meta.url)(resolve(KORVAX_SIM_MODULE))();
  return simulator;
}

// A machine running an example, with the board of the example's wiring.
async function rig(name) {
  const sim = await module();
  const dir = mkdtempSync(join(tmpdir(), 'korvax-board-module-'));
  copyFileSync(join(root, 'examples', `${name}.asm`), join(dir, `${name}.asm`));
  const assembly = spawnSync(KORVAX_BINARY, [`${name}.asm`, '-o'], { cwd: dir, encoding: 'latin1' });
  assert.equal(assembly.status, 0, assembly.stdout);
  const machine = sim._sim_create(1, CRYSTAL);
  const error = sim.ccall('sim_load_hex', 'string', ['number', 'string'], [machine, readFileSync(join(dir, `${name}.obj`), 'latin1')]);
  assert.ok(!error, error);
  const wiring = JSON.parse(readFileSync(join(root, 'examples', `${name}.board.json`), 'utf8'));
  const board = createBoard(sim, sim._sim_machine(machine), wiring);
  return {
    sim, machine, board,
    runFor(seconds) { sim._sim_run(machine, Math.round(seconds * SECOND)); },
    part(id) { return board.state().parts.find((part) => part.id === id); },
    input(event) { assert.equal(board.input(event), null); },
    close() { board.destroy(); sim._sim_destroy(machine); },
  };
}

test('the examples show on their parts', { skip }, async () => {
  const blink = await rig('blink');
  blink.runFor(0.001);
  assert.deepEqual(blink.part('leds').on, [1, 0, 0, 0, 0, 0, 0, 0]);
  blink.runFor(0.5);
  assert.deepEqual(blink.part('leds').on, [0, 0, 0, 0, 0, 0, 0, 0]);
  assert.ok(blink.board.state().cycle > 0.5 * SECOND);
  blink.close();

  const counter = await rig('counter7seg');
  counter.runFor(10.5 * 50 * 2023e-6);
  assert.deepEqual(counter.part('display').digits, [0x3f, 0x3f, 0x06, 0x3f]);  // 0010
  counter.close();

  for (const [name, lines] of [['lcd_4bit', ['Korvax 4-bit \0  ', 'busy flag read  ']], ['lcd_8bit', ['Hello from the  ', '8051 in 8-bit   ']]]) {
    const lcd = await rig(name);
    lcd.runFor(0.2);
    const state = lcd.part('lcd');
    assert.deepEqual(state.lines, lines, name);
    assert.equal(state.ignored, 0, name);
    assert.equal(state.cgram.length, 64);
    lcd.close();
  }
});

test('inputs reach the program through the board', { skip }, async () => {
  const echo = await rig('uart_echo');
  echo.runFor(0.05);
  echo.input({ part: 'terminal', action: 'type', text: 'ok\r' });
  echo.input({ part: 'terminal', action: 'type', bytes: [0xe9] });
  echo.runFor(0.05);
  assert.equal(echo.part('terminal').output, 'Type and I echo.\r\nok\r\n\u00e9');
  echo.close();

  const keypad = await rig('keypad');
  keypad.runFor(0.001);
  keypad.input({ part: 'keypad', action: 'press', key: '5' });
  keypad.runFor(0.005);
  keypad.input({ part: 'keypad', action: 'release', key: '5' });
  keypad.runFor(0.001);  // the columns go high again before the next key pulls one low
  keypad.input({ part: 'keypad', action: 'press', index: 15 });
  keypad.runFor(0.005);
  assert.equal(keypad.part('terminal').output, '5D');
  assert.deepEqual(keypad.part('leds').on, [1, 1, 1, 1, 0, 0, 0, 0]);
  keypad.close();

  const buttons = await rig('buttons');
  buttons.input({ part: 'switches', action: 'toggle', index: 2 });
  buttons.runFor(0.001);
  assert.deepEqual(buttons.part('leds').on, [0, 0, 1, 0, 0, 0, 0, 0]);
  buttons.input({ part: 'buttons', action: 'press', index: 0 });
  buttons.runFor(0.001);
  assert.deepEqual(buttons.part('leds').on, [1, 1, 0, 1, 1, 1, 1, 1]);
  // Reset: the switch is still closed once the board follows.
  buttons.sim._sim_reset(buttons.machine);
  buttons.board.sync();
  assert.equal(buttons.sim._sim_pins(buttons.machine, 2), 0xfb);
  // Destroyed, the board lets go of the pins it pulled.
  buttons.board.destroy();
  assert.equal(buttons.sim._sim_pins(buttons.machine, 2), 0xff);
  assert.equal(buttons.sim._sim_pins(buttons.machine, 3), 0xff);
  assert.throws(() => buttons.board.state(), /destroyed/);
  buttons.sim._sim_destroy(buttons.machine);
});

test('bad wirings and events are refused with their message', { skip }, async () => {
  const sim = await module();
  const machine = sim._sim_create(1, CRYSTAL);
  assert.throws(() => createBoard(sim, sim._sim_machine(machine), { parts: [{ id: 'x', type: 'leds', pins: 'P9' }] }),
    /part 'x' "pins": 'P9' is not a pin/);
  assert.throws(() => createBoard(sim, 0, { parts: [] }), /no machine/);
  const board = createBoard(sim, sim._sim_machine(machine), { parts: [{ id: 'k', type: 'keypad', rows: ['P1.0', 'P1.1', 'P1.2', 'P1.3'], columns: ['P2.0', 'P2.1', 'P2.2', 'P2.3'] }] });
  assert.match(board.input({ part: 'k', action: 'toggle', index: 0 }), /takes "press" and "release"/);
  assert.match(board.input({ part: 'nothing' }), /no part 'nothing'/);
  board.destroy();
  sim._sim_destroy(machine);
});
