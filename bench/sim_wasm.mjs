// The WebAssembly simulator's speed under node: runs an object file
// (bench/sim_speed.asm assembled with korvax -o) for a number of
// instructions from reset, several times, and prints the instructions per
// second of each run and of the median one against the target.
//
//   node bench/sim_wasm.mjs KORVAX-SIM.JS PROGRAM.obj [MILLION_INSTRUCTIONS [RUNS]]   (default 500 and 3)
//
// The state hash is the one korvax-sim-speed prints (FNV-1a over the PC, the
// cycle count, internal RAM, the SFRs and external RAM): the same figure
// after the same instructions shows that both builds computed the same.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';

const TARGET = 20e6;  // instructions per second under node
const [modulePath, programPath, millions = '500', runsText = '3'] = process.argv.slice(2);
if (!modulePath || !programPath) {
  console.error('usage: node sim_wasm.mjs KORVAX-SIM.JS PROGRAM.obj [MILLION_INSTRUCTIONS [RUNS]]');
  process.exit(2);
}
const instructions = Number(millions) * 1e6;
const runs = Number(runsText);

const createSimulator = createRequire(import.meta.url)(resolve(modulePath));
const sim = await createSimulator();
const machine = sim._sim_create(1, 12e6);  // the 8032
const error = sim.ccall('sim_load_hex', 'string', ['number', 'string'], [machine, readFileSync(programPath, 'latin1')]);
if (error) {
  console.error(`${programPath}: ${error}`);
  process.exit(1);
}

function stateHash() {
  const prime = 0x100000001b3n, mask = (1n << 64n) - 1n;
  let hash = 0xcbf29ce484222325n;
  const add = (bytes) => {
    for (const byte of bytes) hash = ((hash ^ BigInt(byte)) * prime) & mask;
  };
  const pc = sim._sim_pc(machine);
  let cycles = BigInt(sim._sim_cycles(machine));
  const head = [pc & 0xff, pc >> 8];
  for (let i = 0; i < 8; ++i, cycles >>= 8n) head.push(Number(cycles & 0xffn));
  add(head);
  add(sim.HEAPU8.subarray(sim._sim_iram(machine), sim._sim_iram(machine) + 256));
  add(sim.HEAPU8.subarray(sim._sim_sfr(machine), sim._sim_sfr(machine) + 128));
  add(sim.HEAPU8.subarray(sim._sim_xram(machine), sim._sim_xram(machine) + 0x10000));
  return hash.toString(16).padStart(16, '0');
}

const results = [];
for (let run = 1; run <= runs; ++run) {
  sim._sim_reset(machine);
  const start = process.hrtime.bigint();
  const event = sim._sim_run_instructions(machine, instructions);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (event !== 0) {
    console.error(`the program stopped with event ${event} at PC ${sim._sim_pc(machine).toString(16)}h`);
    process.exit(1);
  }
  const done = sim._sim_instructions(machine), cycles = sim._sim_cycles(machine);
  console.log(`run ${run}: ${done} instructions, ${cycles} cycles in ${seconds.toFixed(3)} s: ` +
              `${(done / seconds / 1e6).toFixed(1)} million instructions/s`);
  results.push({ seconds, done, cycles, hash: stateHash() });
}
if (results.some((r) => r.hash !== results[0].hash)) {
  console.error('the runs ended in different states');
  process.exit(1);
}
results.sort((a, b) => a.seconds - b.seconds);
const median = results[Math.floor(results.length / 2)];
const rate = median.done / median.seconds;
console.log(`median: ${(rate / 1e6).toFixed(1)} million instructions/s, ${(rate / TARGET).toFixed(2)} of the target of 20 million (node ${process.version})`);
console.log(`state hash ${median.hash} after ${median.done} instructions`);
sim._sim_destroy(machine);
