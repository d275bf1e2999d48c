// The simulator's WebAssembly module (web/sim_module.cpp) under node against
// the native korvax-run: the same object files run to their final self loop
// must end with the same PC, cycle and instruction counts, registers and
// internal RAM as korvax-run's --dump prints them.
//   KORVAX_SIM_MODULE=wasm/web/korvax-sim.js KORVAX_BINARY=korvax KORVAX_RUN_BINARY=sim/korvax-run \
//     node --test tests/web/sim_module_test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const { KORVAX_SIM_MODULE, KORVAX_BINARY, KORVAX_RUN_BINARY } = process.env;
const SELF_LOOP = 7;  // sim::Event
const CYCLE_LIMIT = 5e6;
const PROGRAMS = ['bits_logic', 'bubble_sort', 'subroutines', 'table_sum'].map((name) => `tests/simulator/programs/${name}.asm`)
  .concat(['examples/hello_uart.asm']);

const hex2 = (value) => value.toString(16).toUpperCase().padStart(2, '0');

// korvax-run's dump lines the module can give too.
function nativeDump(objectFile) {
  const run = spawnSync(KORVAX_RUN_BINARY, [objectFile, '--dump'], { encoding: 'latin1' });
  assert.equal(run.status, 0, run.stderr);  // the dump goes to standard error
  return run.stderr.split('\n').filter((line) => /^(PC|CYCLES|INSTRUCTIONS|IRAM) /.test(line) || line.startsWith('A '));
}

function moduleDump(sim, objectText) {
  const machine = sim._sim_create(1, 12e6);
  try {
    const error = sim.ccall('sim_load_hex', 'string', ['number', 'string'], [machine, objectText]);
    assert.ok(!error, error);
    assert.equal(sim._sim_run(machine, CYCLE_LIMIT), SELF_LOOP);
    const direct = (address) => hex2(sim._sim_peek_direct(machine, address));
    const iram = sim.HEAPU8.subarray(sim._sim_iram(machine), sim._sim_iram(machine) + 256);
    const lines = [
      `PC ${sim._sim_pc(machine).toString(16).toUpperCase().padStart(4, '0')}`,
      `A ${direct(0xe0)}  B ${direct(0xf0)}  PSW ${hex2(sim._sim_psw(machine))}  SP ${direct(0x81)}  DPTR ${direct(0x83)}${direct(0x82)}`,
      `CYCLES ${sim._sim_cycles(machine)}`,
      `INSTRUCTIONS ${sim._sim_instructions(machine)}`,
    ];
    for (let row = 0; row < 256; row += 16)
      lines.push(`IRAM ${hex2(row)}: ${[...iram.subarray(row, row + 16)].map(hex2).join(' ')}`);
    return lines;
  } finally {
    sim._sim_destroy(machine);
  }
}

test('the WebAssembly simulator ends where korvax-run ends', { skip: !KORVAX_SIM_MODULE && 'KORVAX_SIM_MODULE is not set' }, async () => {
  const sim = await createRequire(import.meta.url)(resolve(KORVAX_SIM_MODULE))();
  const dir = mkdtempSync(join(tmpdir(), 'korvax-sim-module-'));
  for (const program of PROGRAMS) {
    const name = program.split('/').pop();
    copyFileSync(join(root, program), join(dir, name));
    const assembly = spawnSync(KORVAX_BINARY, [name, '-o'], { cwd: dir, encoding: 'latin1' });
    assert.equal(assembly.status, 0, assembly.stdout);
    const objectFile = join(dir, name.replace(/\.asm$/, '.obj'));
    assert.deepEqual(moduleDump(sim, readFileSync(objectFile, 'latin1')), nativeDump(objectFile), program);
  }
});

test('the module reports a bad object file with its line', { skip: !KORVAX_SIM_MODULE && 'KORVAX_SIM_MODULE is not set' }, async () => {
  const sim = await createRequire(import.meta.url)(resolve(KORVAX_SIM_MODULE))();
  const machine = sim._sim_create(1, 12e6);
  const error = sim.ccall('sim_load_hex', 'string', ['number', 'string'], [machine, ':0300000002003000\n:00000001FF\n']);
  assert.match(error, /^line 1: /);
  sim._sim_destroy(machine);
});

// ---- The page's run: history, step over, recorded pins and UART bytes ----

function assembled(program) {
  const dir = mkdtempSync(join(tmpdir(), 'korvax-sim-module-'));
  const name = program.split('/').pop();
  copyFileSync(join(root, program), join(dir, name));
  const assembly = spawnSync(KORVAX_BINARY, [name, '-o'], { cwd: dir, encoding: 'latin1' });
  assert.equal(assembly.status, 0, assembly.stdout);
  return join(dir, name.replace(/\.asm$/, '.obj'));
}

function loaded(sim, objectFile) {
  const machine = sim._sim_create(1, 12e6);
  assert.ok(!sim.ccall('sim_load_hex', 'string', ['number', 'string'], [machine, readFileSync(objectFile, 'latin1')]));
  return machine;
}

// Runs the begun mode to its stop; the stop's code.
function slices(sim, machine, cycles = 1e5) {
  for (;;) {
    const result = sim._sim_slice(machine, cycles);
    if (result !== -1) return result;
  }
}

const CONTINUE = 1, OVER = 2, STEPPED = 100, BREAKPOINT = 4;

test('steps back and forward again keep the pins and the UART bytes as korvax-run gives them', { skip: !KORVAX_SIM_MODULE && 'KORVAX_SIM_MODULE is not set' }, async () => {
  const sim = await createRequire(import.meta.url)(resolve(KORVAX_SIM_MODULE))();
  const blink = assembled('examples/blink.asm');
  const machine = loaded(sim, blink);
  sim._sim_start(machine, CONTINUE);
  assert.equal(sim._sim_slice(machine, 1_500_400), -1);
  assert.equal(sim._sim_pin_change_count(machine), 4);
  // Back over the toggle at 1,500,363, then on again past it.
  for (let i = 0; i < 100 && sim._sim_cycles(machine) > 1_500_300; ++i) assert.equal(sim._sim_step_back(machine), 1);
  assert.ok(sim._sim_cycles(machine) <= 1_500_300);
  assert.equal(sim._sim_pin_change_count(machine), 3, 'the toggle undone is forgotten');
  sim._sim_start(machine, CONTINUE);
  sim._sim_slice(machine, 2_000_000 - sim._sim_cycles(machine));
  const cycles = sim._sim_cycles(machine);
  const vcd = join(tmpdir(), `korvax-blink-${process.pid}.vcd`);
  const native = spawnSync(KORVAX_RUN_BINARY, [blink, '--cycles', String(cycles), '--vcd', vcd], { encoding: 'latin1' });
  assert.equal(native.status, 0, native.stderr);
  assert.equal(sim.UTF8ToString(sim._sim_vcd(machine)), readFileSync(vcd, 'latin1'));
  sim._sim_destroy(machine);

  const hello = assembled('examples/hello_uart.asm');
  const uart = loaded(sim, hello);
  const take = () => {
    const pointer = sim._sim_take_output(uart);
    return Buffer.from(sim.HEAPU8.subarray(pointer, pointer + sim._sim_output_size(uart))).toString('latin1');
  };
  sim._sim_start(uart, CONTINUE);
  assert.equal(slices(sim, uart), SELF_LOOP);
  const sent = take();
  for (let i = 0; i < 3000; ++i) sim._sim_step_back(uart);
  sim._sim_start(uart, CONTINUE);
  assert.equal(slices(sim, uart), SELF_LOOP);
  assert.equal(take(), '', 'the bytes of steps run again are not sent again');
  assert.equal(sent, spawnSync(KORVAX_RUN_BINARY, [hello], { encoding: 'latin1' }).stdout);
  sim._sim_destroy(uart);
});

test('step over runs a call to its return, stopping at a breakpoint inside it', { skip: !KORVAX_SIM_MODULE && 'KORVAX_SIM_MODULE is not set' }, async () => {
  const sim = await createRequire(import.meta.url)(resolve(KORVAX_SIM_MODULE))();
  const machine = loaded(sim, assembled('examples/blink.asm'));
  const LCALL_DELAY = 0x38, SJMP = 0x3b, DJNZ = 0x4e;
  while (sim._sim_pc(machine) !== LCALL_DELAY) sim._sim_step(machine);
  const sp = sim._sim_peek_direct(machine, 0x81);
  sim._sim_start(machine, OVER);
  assert.equal(slices(sim, machine, 1000), STEPPED);
  assert.equal(sim._sim_pc(machine), SJMP);
  assert.equal(sim._sim_peek_direct(machine, 0x81), sp);
  assert.ok(sim._sim_cycles(machine) > 500_000);
  // Not a call: one step.
  sim._sim_start(machine, OVER);
  assert.equal(slices(sim, machine), STEPPED);
  assert.equal(sim._sim_pc(machine), 0x36);
  sim._sim_step(machine);
  sim._sim_set_breakpoint(machine, DJNZ, 1);
  sim._sim_start(machine, OVER);
  assert.equal(slices(sim, machine), BREAKPOINT);
  assert.equal(sim._sim_pc(machine), DJNZ);
  sim._sim_set_breakpoint(machine, DJNZ, 0);
  // The step over's own breakpoint went with its stop.
  sim._sim_start(machine, CONTINUE);
  assert.equal(sim._sim_slice(machine, 2_000_000), -1);
  sim._sim_destroy(machine);
});

test('a reset forgets the bytes typed before it', { skip: !KORVAX_SIM_MODULE && 'KORVAX_SIM_MODULE is not set' }, async () => {
  const sim = await createRequire(import.meta.url)(resolve(KORVAX_SIM_MODULE))();
  const machine = loaded(sim, assembled('examples/uart_echo.asm'));
  const take = () => {
    const pointer = sim._sim_take_output(machine);
    return Buffer.from(sim.HEAPU8.subarray(pointer, pointer + sim._sim_output_size(machine))).toString('latin1');
  };
  const typed = [...'xyz'].map((c) => c.charCodeAt(0));
  sim.ccall('sim_uart_input', null, ['number', 'array', 'number'], [machine, typed, typed.length]);
  sim._sim_start(machine, CONTINUE);
  assert.equal(sim._sim_slice(machine, 500_000), -1);
  assert.match(take(), /xyz$/, 'the typed bytes come back');
  sim._sim_reset(machine);
  sim._sim_start(machine, CONTINUE);
  assert.equal(sim._sim_slice(machine, 500_000), -1);
  const after = take();
  assert.ok(after.length > 0, 'the program greets again after the reset');
  assert.doesNotMatch(after, /xyz/, 'what was typed before the reset is not received again');
  sim._sim_destroy(machine);
});
