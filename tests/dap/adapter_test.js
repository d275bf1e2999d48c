// korvax-dap under the client library VS Code's debug adapters are tested
// with: node adapter_test.js KORVAX_DAP SCRATCH_DIR KORVAX. Every case starts the
// real adapter; the programs are the bundled examples and tests/dap/programs.
'use strict';
const assert = require('node:assert');
const test = require('node:test');
const fs = require('node:fs');
const path = require('node:path');
const cp = require('node:child_process');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const [adapter, scratch, KORVAX] = process.argv.slice(2);
const hasProgram = (name) => cp.spawnSync('sh', ['-c', `command -v ${name}`]).status === 0;
const root = path.resolve(__dirname, '../..');
fs.mkdirSync(scratch, { recursive: true });
for (const file of ['blink.asm', 'hello_uart.asm']) fs.copyFileSync(path.join(root, 'examples', file), path.join(scratch, file));
for (const file of fs.readdirSync(path.join(__dirname, 'programs')))
  fs.copyFileSync(path.join(__dirname, 'programs', file), path.join(scratch, file));
const program = (name) => path.join(scratch, name);
const BLINK = program('blink.asm');
const INTERRUPTS = program('interrupts.asm');
const ISR = program('isr.inc');

// Every adapter a case starts ends with the case, also when it fails early.
const started = [];
test.afterEach(() => {
  for (const client of started.splice(0)) client.stopAdapter();
});

async function start(command = adapter, argument = '--stdio') {
  const client = new DebugClient(command, argument, 'korvax');
  client.defaultTimeout = 20000;
  await client.start();
  started.push(client);
  return client;
}

// Launch with breakpoints set once the adapter is ready, then run. The first
// stop is awaited as client.firstStop: the adapter may send it together with
// the answer to configurationDone, before a later listener would be there.
async function launchWith(client, launchArgs, breakpoints = {}) {
  const ready = client.waitForEvent('initialized');
  await client.launch(launchArgs);
  await ready;
  const answers = {};
  for (const [file, lines] of Object.entries(breakpoints)) {
    const response = await client.setBreakpointsRequest({ source: { path: file }, breakpoints: lines.map((line) => (typeof line === 'number' ? { line } : line)) });
    answers[file] = response.body.breakpoints;
  }
  client.firstStop = client.waitForEvent('stopped');
  client.firstStop.catch(() => {});  // a case that never stops disconnects first
  await client.configurationDoneRequest();
  return answers;
}

async function top(client) {
  const trace = await client.stackTraceRequest({ threadId: 1 });
  return trace.body.stackFrames;
}

async function evaluate(client, expression) {
  const response = await client.evaluateRequest({ expression, context: 'watch' });
  return response.body.result;
}

async function stopAfter(client, request) {
  const stopped = client.waitForEvent('stopped');
  await request;
  return (await stopped).body;
}

test('a line breakpoint without code moves to the next line and is hit with its caller on the stack', async () => {
  const client = await start();
  const answers = await launchWith(client, { program: BLINK }, { [BLINK]: [31] });
  assert.deepStrictEqual([answers[BLINK][0].verified, answers[BLINK][0].line], [true, 33]);
  const event = await client.firstStop;
  assert.strictEqual(event.body.reason, 'breakpoint');
  const frames = await top(client);
  assert.deepStrictEqual(frames.map((f) => [f.name, f.line]), [['delay', 33], ['main_loop+2', 28]]);
  assert.strictEqual(frames[0].source.path, BLINK);
  const scopes = await client.scopesRequest({ frameId: 0 });
  const registers = await client.variablesRequest({ variablesReference: scopes.body.scopes[0].variablesReference });
  const value = (name) => registers.body.variables.find((v) => v.name === name).value;
  assert.deepStrictEqual([value('SP'), value('PC')], ['61h', '003Dh']);  // 5Fh plus the return address
  assert.strictEqual(await evaluate(client, 'tmod == 1 && sp == 61h'), '1');
  await client.disconnectRequest();
});

test('next steps over calls, stepIn enters them, stepOut returns to the caller', async () => {
  const client = await start();
  await launchWith(client, { program: BLINK }, { [BLINK]: [28] });
  await client.firstStop;
  await stopAfter(client, client.nextRequest({ threadId: 1 }));
  assert.strictEqual((await top(client))[0].line, 29);
  await stopAfter(client, client.nextRequest({ threadId: 1 }));  // sjmp main_loop
  await stopAfter(client, client.nextRequest({ threadId: 1 }));  // cpl LED
  assert.strictEqual((await top(client))[0].line, 28);  // the breakpoint line again, by stepping
  await stopAfter(client, client.stepInRequest({ threadId: 1 }));
  assert.strictEqual((await top(client))[0].line, 33);
  await stopAfter(client, client.stepOutRequest({ threadId: 1 }));
  assert.strictEqual((await top(client))[0].line, 29);
  await client.disconnectRequest();
});

test('step back and reverse continue land where the forward run was', async () => {
  const client = await start();
  await launchWith(client, { program: INTERRUPTS }, { [INTERRUPTS]: [21] });
  await client.firstStop;
  const first = await evaluate(client, 'pc');
  const firstR7 = await evaluate(client, 'r7');
  await stopAfter(client, client.continueRequest({ threadId: 1 }));
  const second = await evaluate(client, 'r7');
  assert.notStrictEqual(second, firstR7);
  await stopAfter(client, client.stepInRequest({ threadId: 1 }));
  const afterStep = await top(client);
  await stopAfter(client, client.stepBackRequest({ threadId: 1 }));
  assert.strictEqual((await top(client))[0].line, 21);
  assert.strictEqual(await evaluate(client, 'r7'), second);
  assert.notDeepStrictEqual(afterStep[0].line, 21);
  const back = await stopAfter(client, client.reverseContinueRequest({ threadId: 1 }));
  assert.strictEqual(back.reason, 'breakpoint');
  assert.strictEqual(await evaluate(client, 'pc'), first);
  assert.strictEqual(await evaluate(client, 'r7'), firstR7);
  await client.disconnectRequest();
});

test('a breakpoint in an included interrupt routine shows the interrupt on the stack', async () => {
  const client = await start();
  const answers = await launchWith(client, { program: INTERRUPTS }, { [ISR]: [3] });
  assert.strictEqual(answers[ISR][0].verified, true);
  await client.firstStop;
  const frames = await top(client);
  assert.strictEqual(frames[0].source.path, ISR);
  assert.strictEqual(frames[0].line, 3);
  assert.match(frames[0].name, /^tick.*\[interrupt\]$/);
  assert.match(frames[1].name, /\(interrupted\)$/);
  assert.strictEqual(frames[1].source.path, INTERRUPTS);
  // Out of the routine: back where the interrupt came.
  await stopAfter(client, client.stepOutRequest({ threadId: 1 }));
  assert.strictEqual((await top(client))[0].instructionPointerReference, frames[1].instructionPointerReference);
  await client.disconnectRequest();
});

test('conditions, hit counts, logpoints, function and data breakpoints', async () => {
  const client = await start();
  await launchWith(client, { program: INTERRUPTS }, {
    [INTERRUPTS]: [{ line: 21, condition: 'r7 == 2' }, { line: 23, logMessage: 'r7={r7} 31h={[31h]}' }],
  });
  await client.firstStop;
  assert.strictEqual(await evaluate(client, 'r7'), '0x02 (2)');
  const logged = client.assertOutput('console', 'r7=0x02 (2) 31h=');
  await client.setBreakpointsRequest({ source: { path: INTERRUPTS }, breakpoints: [{ line: 23, logMessage: 'r7={r7} 31h={[31h]}' }] });
  const fn = await client.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'work', hitCondition: '2' }] });
  assert.strictEqual(fn.body.breakpoints[0].verified, true);
  await stopAfter(client, client.continueRequest({ threadId: 1 }));
  await logged;
  assert.strictEqual((await top(client))[0].line, 21);
  await client.setFunctionBreakpointsRequest({ breakpoints: [] });
  await client.setBreakpointsRequest({ source: { path: INTERRUPTS }, breakpoints: [] });
  const info = await client.dataBreakpointInfoRequest({ name: '[30h]' });
  assert.strictEqual(info.body.dataId, 'data:48');
  await client.setDataBreakpointsRequest({ breakpoints: [{ dataId: info.body.dataId, accessType: 'write' }] });
  const data = await stopAfter(client, client.continueRequest({ threadId: 1 }));
  assert.strictEqual(data.reason, 'data breakpoint');
  assert.strictEqual((await top(client))[0].source.path, ISR);  // just after inc 30h
  await client.disconnectRequest();
});

test('the serial port: output events, and repl text to the receiver', async () => {
  const client = await start();
  const greeting = client.assertOutput('stdout', 'Hello from the 8051!\r\n');
  await launchWith(client, { program: program('hello_uart.asm') });
  await greeting;
  const paused = await client.firstStop;
  assert.strictEqual(paused.body.reason, 'pause');  // the final sjmp with nothing left to do
  await client.disconnectRequest();

  const echo = await start();
  await launchWith(echo, { program: program('echo.asm'), uartInput: 'ab' });
  await echo.assertOutput('stdout', 'bc');
  const more = echo.assertOutput('stdout', 'xy\x0e');
  await echo.evaluateRequest({ expression: '>wx', context: 'repl' });
  await more;
  await stopAfter(echo, echo.pauseRequest({ threadId: 1 }));
  await echo.disconnectRequest();
});

test('setVariable changes registers, flags and input pins; memory and disassembly', async () => {
  const client = await start();
  await launchWith(client, { program: BLINK, stopOnEntry: true });
  const entry = await client.firstStop;
  assert.strictEqual(entry.body.reason, 'entry');
  const scopes = (await client.scopesRequest({ frameId: 0 })).body.scopes;
  const ref = (name) => scopes.find((s) => s.name === name).variablesReference;
  await client.setVariableRequest({ variablesReference: ref('Registers'), name: 'A', value: '5Ah' });
  await client.setVariableRequest({ variablesReference: ref('Registers'), name: 'R3', value: "'x'" });
  assert.strictEqual(await evaluate(client, 'a + r3'), '0xD2 (210)');
  const ports = (await client.variablesRequest({ variablesReference: ref('Ports') })).body.variables;
  const p1 = ports.find((v) => v.name === 'P1').variablesReference;
  await client.setVariableRequest({ variablesReference: p1, name: 'P1.3', value: '0' });
  assert.strictEqual(await evaluate(client, 'p1'), '0xF7 (247)');
  await client.customRequest('writeMemory', { memoryReference: 'data', offset: 0x30, data: Buffer.from([1, 2, 3]).toString('base64') });
  const memory = await client.customRequest('readMemory', { memoryReference: 'data', offset: 0x30, count: 3 });
  assert.deepStrictEqual([...Buffer.from(memory.body.data, 'base64')], [1, 2, 3]);
  const code = await client.disassembleRequest({ memoryReference: '0x0038', instructionCount: 2 });
  assert.deepStrictEqual(code.body.instructions.map((i) => i.instruction), ['lcall delay', 'sjmp main_loop']);
  await assert.rejects(client.setVariableRequest({ variablesReference: ref('Registers'), name: 'A', value: '300' }), /does not fit/);
  await client.disconnectRequest();
});

test('a program with errors, a missing file and bad launch arguments are refused with reasons', async () => {
  const cases = [
    [{ program: program('errors.asm') }, /2 error\(s\)/],
    [{ program: program('missing.asm') }, /cannot read/],
    [{ program: BLINK, chip: '8051' }, /"chip" is 8031, 8032, 80535 or 80537/],
    [{ program: BLINK, crystal: 'fast' }, /"crystal"/],
    [{}, /launch needs "program"/],
  ];
  for (const [args, reason] of cases) {
    const client = await start();
    const errors = args.program === program('errors.asm') ? client.assertOutput('stderr', `${program('errors.asm')}:3: `) : null;
    await client.initializeRequest();
    await assert.rejects(client.launchRequest(args), reason);
    if (errors) await errors;
    await client.stop();
  }
});

test('requests before launch, unknown requests and a client that disconnects while running', async () => {
  const client = await start();
  await client.initializeRequest();
  await assert.rejects(client.stackTraceRequest({ threadId: 1 }), /before the program is launched/);
  await assert.rejects(client.customRequest('frobnicate'), /does not know the request frobnicate/);
  // Running with no breakpoint: the client leaves while the program runs.
  const ready = client.waitForEvent('initialized');
  await client.launchRequest({ program: BLINK });
  await ready;
  await client.configurationDoneRequest();
  await client.disconnectRequest();
});

test('bad framing and invalid JSON cost only themselves', async () => {
  const child = cp.spawn(adapter, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  let output = '';
  child.stdout.on('data', (data) => (output += data));
  const frame = (text) => `Content-Length: ${Buffer.byteLength(text)}\r\n\r\n${text}`;
  child.stdin.write('Content-Length: x\r\n\r\n');
  child.stdin.write(frame('{not json'));
  child.stdin.write(frame(JSON.stringify({ seq: 1, type: 'request', command: 'initialize', arguments: {} })));
  child.stdin.end(frame(JSON.stringify({ seq: 2, type: 'request', command: 'disconnect', arguments: {} })));
  const status = await new Promise((resolve) => child.on('exit', resolve));
  assert.strictEqual(status, 0);
  assert.match(output, /"command":"initialize","request_seq":1,"seq":\d+,"success":true/);
  assert.match(output, /"command":"disconnect"/);
});

test("the VS Code extension's launch configurations start the adapter as the extension does", async () => {
  const extension = path.join(root, 'contrib/vscode');
  const manifest = JSON.parse(fs.readFileSync(path.join(extension, 'package.json'), 'utf8'));
  const { adapterLaunch, completeConfiguration } = require(path.join(extension, 'debugger.js'));
  const settings = { 'debugger.path': adapter, chip: '8032' };
  const setting = (name, fallback) => (name in settings ? settings[name] : fallback);
  const contributed = manifest.contributes.debuggers.find((d) => d.type === 'korvax');
  assert.deepStrictEqual(manifest.contributes.breakpoints, [{ language: 'korvax' }]);
  fs.writeFileSync(path.join(scratch, 'input.txt'), 'ab');
  // VS Code's variables as it substitutes them: a snippet's ^"..." is its
  // literal text, and \${ its ${.
  const substitute = (value) =>
    JSON.parse(
      JSON.stringify(value)
        .replace(/\^\\"(.*?)\\"/g, '$1')
        .replace(/\\\\\$\{/g, '${')
        .replaceAll('${file}', BLINK)
        .replaceAll('${workspaceFolder}', scratch)
    );
  const configurations = [...contributed.initialConfigurations, ...contributed.configurationSnippets.map((s) => s.body), {}];
  for (const configuration of configurations) {
    const launch = adapterLaunch(setting);
    const completed = completeConfiguration(substitute(configuration), setting, BLINK);
    for (const name of Object.keys(completed))
      if (!['type', 'request', 'name'].includes(name))
        assert.ok(name in contributed.configurationAttributes.launch.properties, `${name} is not a documented attribute`);
    const client = await start(launch.command, launch.args[0] || '--stdio');
    await launchWith(client, { ...completed, stopOnEntry: true });
    assert.strictEqual((await client.firstStop).body.reason, 'entry');
    assert.strictEqual((await top(client))[0].source.path, BLINK);
    await client.disconnectRequest();
  }
});

// s51's state after each of `steps` single steps of a HEX file, from its
// register display: PC, A, PSW, SP, R0-R7 and the machine cycles so far.
function s51Walk(hexFile, steps) {
  const commands = path.join(scratch, 's51.cmd');
  fs.writeFileSync(commands, ['fill iram 0 0xff 0', ...Array(steps).fill('step'), 'quit', ''].join('\n'));
  const run = cp.spawnSync('s51', ['-t', '8052', '-R', '1', '-b', hexFile], {
    input: `exec "${commands}"\n`, encoding: 'utf8', timeout: 60000,
  });
  const states = [];
  let ticks = 0;
  for (const block of run.stdout.split(/^Stop at /m).slice(1)) {
    const pc = parseInt(block.slice(0, 8), 16);
    ticks += Number(/stepped (\d+) ticks/.exec(block)[1]);
    const registers = /R0 R1 R2 R3 R4 R5 R6 R7\s*\n\s*((?:[0-9a-f]{2} ){7}[0-9a-f]{2})/.exec(block)[1].split(' ');
    states.push({
      pc, cycles: ticks / 12,
      a: parseInt(/ACC= 0x([0-9a-f]{2})/.exec(block)[1], 16),
      psw: parseInt(/PSW= 0x([0-9a-f]{2})/.exec(block)[1], 16),
      sp: parseInt(/SP 0x([0-9a-f]{2})/.exec(block)[1], 16),
      r: registers.map((byte) => parseInt(byte, 16)),
    });
  }
  return states;
}

test('a walk through the blinker stops where s51 does, register for register', { skip: !hasProgram('s51') }, async () => {
  const STEPS = 60;
  const hex = path.join(scratch, 'blink.hex');
  const assembled = cp.spawnSync(KORVAX, ['blink.asm', '-o', '-qx'], { cwd: scratch });
  assert.strictEqual(assembled.status, 0);
  fs.copyFileSync(path.join(scratch, 'blink.obj'), hex);
  const expected = s51Walk(hex, STEPS);
  assert.strictEqual(expected.length, STEPS);

  const client = await start();
  let console = '';
  client.on('output', (event) => { if (event.body.category === 'console') console += event.body.output; });
  await launchWith(client, { program: BLINK, stopOnEntry: true });
  await client.firstStop;
  const number = async (expression) => {
    const text = await evaluate(client, expression);
    return /^0x/.test(text) ? parseInt(text, 16) : Number(text);
  };
  for (const [step, state] of expected.entries()) {
    await stopAfter(client, client.stepInRequest({ threadId: 1 }));
    const cycles = Number([...console.matchAll(/^cycles (\d+) /gm)].pop()[1]);
    const registers = [];
    for (let n = 0; n < 8; n++) registers.push(await number(`r${n}`));
    const actual = { pc: await number('pc'), cycles, a: await number('a'), psw: await number('psw'), sp: await number('sp'), r: registers };
    assert.deepStrictEqual(actual, state, `after step ${step + 1}`);
  }
  await client.disconnectRequest();
});

test('instruction breakpoints, run to a line, restart and the exception stops', async () => {
  const client = await start();
  await launchWith(client, { program: BLINK, stopOnEntry: true });
  await client.firstStop;
  const set = await client.customRequest('setInstructionBreakpoints', { breakpoints: [{ instructionReference: '0x0038' }] });
  assert.strictEqual(set.body.breakpoints[0].verified, true);
  const hit = await stopAfter(client, client.continueRequest({ threadId: 1 }));
  assert.strictEqual(hit.reason, 'instruction breakpoint');
  assert.strictEqual((await top(client))[0].line, 28);
  await client.customRequest('setInstructionBreakpoints', { breakpoints: [] });
  const targets = await client.gotoTargetsRequest({ source: { path: BLINK }, line: 42 });
  const reached = await stopAfter(client, client.gotoRequest({ threadId: 1, targetId: targets.body.targets[0].id }));
  assert.strictEqual(reached.reason, 'goto');
  assert.strictEqual((await top(client))[0].line, 42);
  const restarted = await stopAfter(client, client.restartRequest({ arguments: { program: BLINK, stopOnEntry: true } }));
  assert.strictEqual(restarted.reason, 'entry');
  assert.strictEqual(await evaluate(client, 'pc'), '0x00 (0)');
  await client.disconnectRequest();

  const faulty = await start();
  await launchWith(faulty, { program: program('fault.asm') });
  const fault = await faulty.firstStop;
  assert.strictEqual(fault.body.reason, 'exception');
  assert.match(fault.body.description, /Undefined opcode A5h at 0003h/);
  const info = await faulty.exceptionInfoRequest({ threadId: 1 });
  assert.strictEqual(info.body.breakMode, 'always');
  await faulty.disconnectRequest();
});

test('the opt-in stack filter stops when SP passes the chosen limit', async () => {
  const client = await start();
  const ready = client.waitForEvent('initialized');
  await client.launch({ program: program('recursion.asm') });
  await ready;
  await client.setExceptionBreakpointsRequest({ filters: [], filterOptions: [{ filterId: 'stack', condition: '70h' }] });
  const stopping = client.waitForEvent('stopped');
  await client.configurationDoneRequest();
  const stopped = await stopping;
  assert.strictEqual(stopped.body.reason, 'exception');
  assert.match(stopped.body.description, /SP above 70h/);
  assert.strictEqual(await evaluate(client, 'sp'), '0x72 (114)');
  await client.disconnectRequest();
});
