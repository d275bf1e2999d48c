// Running programs in the playground, in headless Chromium, through the
// page's own controls: the blinker's LED pin over simulated time and its
// VCD file against korvax-run's, Pause on a program that never stops,
// breakpoints from the editor's gutter and F9, the current line, Step, Step
// over and Step back with the views marking what changed, the UART in both
// directions, and the state at each stop against korvax-run --dump.
// Screenshots go to the artifacts folder.
//   KORVAX_SITE=build-wasm/web/site KORVAX_RUN_BINARY=build/sim/korvax-run KORVAX_BINARY=build/korvax \
//     node --test tests/web/run_test.mjs
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';

import { terminalText } from '../../web/src/board_view.js';
import {
  collectPageErrors, downloadFile, findChromium, launchChromium, loadPuppeteer, openReady, repository, requireOrSkip, serveFolder,
} from './browser.mjs';

const site = resolve(process.env.KORVAX_SITE ?? join(repository, 'build-wasm/web/site'));
const artifacts = resolve(process.env.KORVAX_ARTIFACTS ?? join(tmpdir(), 'korvax-web-artifacts'));
const { KORVAX_BINARY, KORVAX_RUN_BINARY } = process.env;
const puppeteer = loadPuppeteer();
const chromium = findChromium();
requireOrSkip(puppeteer, 'puppeteer-core is not installed (npm ci in web/)');
requireOrSkip(chromium, 'Debian chromium is not installed');
requireOrSkip(existsSync(join(site, 'index.html')), `the page is not built in ${site}`);
requireOrSkip(KORVAX_BINARY && KORVAX_RUN_BINARY, 'KORVAX_BINARY and KORVAX_RUN_BINARY name the native korvax and korvax-run');
mkdirSync(artifacts, { recursive: true });

const BLINK = join(repository, 'examples/blink.asm');
const HALF_SECOND = 500_000;  // machine cycles at 12 MHz

let server;
let browser;
let page;
const pageErrors = [];

before(async () => {
  server = await serveFolder(site);
  browser = await launchChromium(puppeteer, chromium);
  page = collectPageErrors(await browser.newPage(), pageErrors);
  await openReady(page, server.url);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// ---- The native side ----

// Assembles `source` with the native korvax in a scratch folder; the object file's path.
function nativeObject(source) {
  const dir = mkdtempSync(join(tmpdir(), 'korvax-run-page-'));
  copyFileSync(source, join(dir, basename(source)));
  const assembly = spawnSync(KORVAX_BINARY, [basename(source), '-o'], { cwd: dir, encoding: 'latin1' });
  assert.equal(assembly.status, 0, assembly.stdout);
  return join(dir, basename(source).replace(/\.asm$/, '.obj'));
}

// korvax-run on the object file: its UART output, dump lines and VCD text.
function nativeRun(objectFile, args) {
  const vcd = `${objectFile}.vcd`;
  const run = spawnSync(KORVAX_RUN_BINARY, [objectFile, '--dump', '--vcd', vcd, '--limit', '1000000000', ...args], { encoding: 'latin1' });
  assert.ok(run.status === 0, `korvax-run: ${run.stderr}`);
  const dump = run.stderr.split('\n').filter((line) => /^(PC|CYCLES|INSTRUCTIONS|IRAM) /.test(line) || line.startsWith('A '));
  return { output: run.stdout, dump, vcd: readFileSync(vcd, 'latin1') };
}

// ---- The page ----

const text = (selector) => page.$eval(selector, (e) => e.textContent);
const stops = () => page.$eval('#run', (e) => Number(e.dataset.stops ?? 0));

// Clicks a run control and waits for the stop that follows it.
async function clickAndStop(id) {
  const before = await stops();
  await page.click(`#${id}`);
  await page.waitForFunction((n) => Number(document.getElementById('run').dataset.stops ?? 0) > n, { timeout: 20000 }, before)
    .catch(async (e) => { throw new Error(`${e.message}; after ${id} the status says: ${await text('#run-status')}; errors: ${pageErrors.join(' | ')}`); });
  return page.$eval('#run', (e) => e.dataset.reason);
}

async function chooseExample(name) {
  // A run left going by a failed case would hold the controls.
  if (await page.$eval('#run', (e) => e.dataset.running === 'true')) await clickAndStop('run-pause');
  await page.select('#example', name);
  await page.waitForFunction((file) => document.querySelector('#file-tabs [aria-selected="true"]')?.dataset.file === file, {}, name);
}

async function loadSource(path) {
  const input = await page.$('#open-files');
  await input.uploadFile(path);
  await page.waitForFunction((file) => document.querySelector('#file-tabs [aria-selected="true"]')?.dataset.file === file, {}, basename(path));
}

const cycles = async () => Number((await text('#run-cycles')).replace(/,/g, ''));

// The editor line whose text starts with `start` (after blanks), scrolled into view.
async function lineBox(start) {
  const find = (wanted) => [...document.querySelectorAll('#editor .cm-line')].find((l) => l.textContent.trim().startsWith(wanted));
  await page.evaluate(async (wanted, finder) => {
    // eslint-disable-next-line no-new-func
    new Function(`return (${finder})`)()(wanted)?.scrollIntoView({ block: 'center' });
    // The editor draws the lines of its new viewport in the next frames.
    for (let i = 0; i < 3; ++i) await new Promise((frame) => requestAnimationFrame(frame));
  }, start, find.toString());
  const handle = await page.evaluateHandle((wanted, finder) => new Function(`return (${finder})`)()(wanted), start, find.toString());
  const box = await handle.boundingBox();
  assert.ok(box, `no editor line starts with ${start}`);
  return box;
}

// Clicks the breakpoint gutter beside the line starting with `start`.
async function clickGutter(start) {
  const line = await lineBox(start);
  const gutter = await page.$eval('.cm-breakpoint-gutter', (g) => { const r = g.getBoundingClientRect(); return { x: r.x, width: r.width }; });
  await page.mouse.click(gutter.x + gutter.width / 2, line.y + line.height / 2);
}

// The breakpoints drawn (the gutter's hidden spacer holds one too).
const breakpointDots = () => page.$$eval('.cm-breakpoint-dot', (dots) => dots.filter((d) => d.closest('.cm-gutterElement').style.visibility !== 'hidden').length);

const currentLine = () => page.$eval('#editor', (e) => e.querySelector('.cm-run-line')?.textContent.trim() ?? null);

// The page's views in korvax-run's dump lines.
async function pageDump() {
  return page.evaluate(() => {
    const register = (name) => document.querySelector(`#run-registers tr[data-register="${name}"] td`).textContent;
    const figure = (id) => document.getElementById(id).textContent.replace(/,/g, '');
    const lines = [
      `PC ${register('PC')}`,
      `A ${register('A')}  B ${register('B')}  PSW ${register('PSW')}  SP ${register('SP')}  DPTR ${register('DPTR')}`,
      `CYCLES ${figure('run-cycles')}`,
      `INSTRUCTIONS ${figure('run-instructions')}`,
    ];
    for (const row of document.querySelectorAll('#run-iram tbody tr')) {
      const cells = [...row.querySelectorAll('td')].map((c) => c.textContent);
      lines.push(`IRAM ${row.querySelector('th').textContent.replace('h', '')}: ${cells.join(' ')}`);
    }
    return lines;
  });
}

// The views at desktop and phone sizes, from `top` down, and the whole page.
async function screenshots(name, top = '#run') {
  for (const [width, height] of [[1280, 800], [390, 844]]) {
    await page.setViewport({ width, height });
    await page.$eval(top, (e) => e.scrollIntoView());
    await page.screenshot({ path: join(artifacts, `run-${name}-${width}x${height}.png`) });
    await page.screenshot({ path: join(artifacts, `run-${name}-${width}x${height}-full.png`), fullPage: true });
  }
  await page.setViewport({ width: 1280, height: 800 });
}

describe('running in the page', () => {
  test('the blinker never stops, Pause stops it, and its LED pin changes every 500 ms as in korvax-run', async () => {
    await chooseExample('blink.asm');
    await page.select('#run-speed-choice', '10');
    await page.click('#logic-pins', { clickCount: 3 });
    await page.type('#logic-pins', 'P1.0');
    await page.keyboard.press('Tab');
    await page.click('#run-go');
    await page.waitForFunction(() => document.getElementById('run').dataset.running === 'true');
    // The board's LED on P1.0 goes on and off while it runs.
    const led = '.board-led[aria-label^="LED 0 on P1.0"]';
    await page.waitForFunction((l) => document.querySelector(l).classList.contains('on'), { timeout: 10000 }, led);
    await page.waitForFunction((l) => !document.querySelector(l).classList.contains('on'), { timeout: 10000 }, led);
    await page.waitForFunction(() => Number(document.getElementById('run-cycles').textContent.replace(/,/g, '')) > 2_300_000, { timeout: 20000 });
    assert.equal(await page.$eval('#run', (e) => e.dataset.running), 'true', 'the blinker ran on by itself');
    assert.equal(await clickAndStop('run-pause'), 'pause');
    assert.match(await text('#run-status'), /^Paused at [0-9A-F]{4}h \(blink\.asm line \d+\)/);

    // The logic view lists the LED's changes: one every half second from the first.
    const changes = await page.$$eval('#logic-changes tr', (rows) => rows.map((r) => ({ cycle: Number(r.dataset.cycle), pin: r.dataset.pin, level: Number(r.dataset.level) })));
    assert.ok(changes.length >= 4, `${changes.length} changes listed`);
    assert.equal(await page.$eval(led, (l) => l.classList.contains('on')), changes.at(-1).level === 0, 'the LED is lit while P1.0 is low');
    for (let i = 1; i < changes.length; ++i) {
      assert.equal(changes[i].pin, 'P1.0');
      assert.equal(changes[i].level, 1 - changes[i - 1].level);
      const apart = changes[i].cycle - changes[i - 1].cycle;
      assert.ok(Math.abs(apart - HALF_SECOND) < 200, `changes ${apart} cycles apart`);
    }

    // The same cycles and the same VCD file as korvax-run stopped at the page's cycle.
    const stoppedAt = await cycles();
    const native = nativeRun(nativeObject(BLINK), ['--cycles', String(stoppedAt)]);
    assert.deepEqual(await pageDump(), native.dump);
    const vcd = (await downloadFile(page, 'logic-export', 'blink.vcd')).toString('latin1');
    assert.equal(vcd, native.vcd);
    const nativeToggles = [...native.vcd.matchAll(/^#(\d+)\n[01]\)$/gm)].map((m) => Number(m[1]) / 1000);  // P1.0 is wire ")"
    assert.deepEqual(changes.map((c) => c.cycle), nativeToggles.slice(-changes.length));
    await screenshots('blink-paused');
  });

  test('breakpoints from the gutter and F9 stop the run at their line; steps move the highlighted line and mark what changed', async () => {
    await chooseExample('blink.asm');
    await page.select('#run-speed-choice', '0');
    await clickGutter('main_loop:');
    assert.equal(await breakpointDots(), 1);
    assert.equal(await clickAndStop('run-go'), 'breakpoint', await text('#run-status'));
    assert.match(await currentLine(), /^main_loop:\s+cpl\s+LED/);
    assert.match(await text('#run-status'), /breakpoint at 0036h \(blink\.asm line 27\)/);
    const first = await cycles();
    assert.equal(await clickAndStop('run-go'), 'breakpoint', 'the run steps off the breakpoint and meets it again');
    const second = await cycles();
    assert.ok(Math.abs(second - first - HALF_SECOND) < 200, `one loop took ${second - first} cycles`);

    // Step: the cpl; its P1 change is marked.
    assert.equal(await clickAndStop('run-step'), 'step');
    assert.match(await currentLine(), /^lcall\s+delay/);
    assert.equal(await page.$eval('#run-sfrs tr[data-sfr="P1"] td', (c) => c.className), 'changed');
    assert.equal(await page.$eval('#run-registers tr[data-register="PC"] td', (c) => c.className), 'changed');
    assert.equal(await page.$eval('#run-registers tr[data-register="A"] td', (c) => c.className), '');
    const afterStep = await pageDump();

    // Step over the call: the next line, half a second later; the routine
    // leaves everything as the last one did, so only the PC is marked now.
    assert.equal(await clickAndStop('run-over'), 'step');
    assert.match(await currentLine(), /^sjmp\s+main_loop/);
    assert.ok((await cycles()) - second > HALF_SECOND - 200);
    assert.equal(await page.$eval('#run-registers tr[data-register="PC"] td', (c) => c.className), 'changed');
    assert.equal(await page.$eval('#run-sfrs tr[data-sfr="P1"] td', (c) => c.className), '');

    // Step back: into the routine's ret, then once more; Step again comes to the same state.
    assert.equal(await clickAndStop('run-back'), 'step back');
    assert.match(await currentLine(), /^ret$/);
    const beforeRet = await pageDump();
    assert.equal(await clickAndStop('run-step'), 'step');
    assert.equal(await clickAndStop('run-back'), 'step back');
    assert.deepEqual(await pageDump(), beforeRet);

    // F9 on a line of the routine, which the run meets after the breakpoint of the loop.
    const ret = await lineBox('djnz r7');
    await page.mouse.click(ret.x + ret.width - 5, ret.y + ret.height / 2);
    await page.keyboard.press('F9');
    assert.equal(await breakpointDots(), 2);
    await screenshots('breakpoint', '#editor');
    assert.equal(await clickAndStop('run-go'), 'breakpoint');
    assert.match(await currentLine(), /^main_loop:/);
    assert.equal(await clickAndStop('run-go'), 'breakpoint');
    assert.match(await currentLine(), /^djnz\s+r7,next_tick/);

    // Reset goes back to the start; the gutter clicks take the breakpoints away.
    assert.equal(await clickAndStop('run-reset'), 'reset');
    assert.equal(await cycles(), 0);
    assert.notDeepEqual(await pageDump(), afterStep);
    await clickGutter('main_loop:');
    await clickGutter('djnz r7');
    assert.equal(await breakpointDots(), 0);
  });

  test('the examples that end stop where korvax-run stops, cycle for cycle, with the same UART text', async () => {
    for (const [name, crystal] of [['hello_uart.asm', '11.0592'], ['segments.asm', '12']]) {
      await chooseExample(name);
      await page.select('#run-speed-choice', '0');
      await page.click('#run-crystal', { clickCount: 3 });
      await page.type('#run-crystal', crystal);
      assert.equal(await clickAndStop('run-go'), 'self loop', name);
      assert.match(await text('#run-status'), /^The program ended: it jumps to itself/);
      const native = nativeRun(nativeObject(join(repository, 'examples', name)), ['--crystal', `${crystal}M`]);
      assert.deepEqual(await pageDump(), native.dump, name);
      // The board's terminal when the example wires one, else the serial pane.
      if (await page.$eval('#run-serial', (e) => e.hidden)) {
        await page.waitForFunction((want) => document.querySelector('.board-terminal')?.textContent === want, {}, terminalText(native.output));
      } else {
        assert.equal(await text('#run-terminal'), native.output, name);
      }
    }
    await screenshots('examples-ended');
    await page.click('#run-crystal', { clickCount: 3 });
    await page.type('#run-crystal', '12');
  });

  // The examples whose boards only watch the pins while nothing is pressed
  // (an LCD answers reads, so its examples differ from a bare korvax-run).
  test('the other examples, paused while running, are where korvax-run is at the same cycle, with the same VCD file', async () => {
    for (const name of ['leds.asm', 'counter7seg.asm', 'buttons.asm', 'keypad.asm', 'uart_echo.asm']) {
      await chooseExample(name);
      await page.select('#run-speed-choice', '10');
      await page.click('#run-go');
      await page.waitForFunction(() => Number(document.getElementById('run-cycles').textContent.replace(/,/g, '')) > 1_000_000, { timeout: 20000 });
      assert.equal(await clickAndStop('run-pause'), 'pause', name);
      const native = nativeRun(nativeObject(join(repository, 'examples', name)), ['--cycles', String(await cycles())]);
      assert.deepEqual(await pageDump(), native.dump, name);
      const vcd = (await downloadFile(page, 'logic-export', name.replace(/\.asm$/, '.vcd'))).toString('latin1');
      assert.equal(vcd, native.vcd, name);
    }
  });

  test('bytes typed for the UART come back through the board\'s terminal and the serial pane while the program runs', async () => {
    await chooseExample('uart_echo.asm');
    await page.select('#run-speed-choice', '1');
    await page.click('#run-go');
    await page.waitForFunction(() => document.getElementById('run').dataset.running === 'true');
    await page.type('.board-typing', 'Hello');
    await page.waitForFunction(() => document.querySelector('.board-terminal').textContent.includes('Hello'), { timeout: 10000 });
    assert.equal(await clickAndStop('run-pause'), 'pause');
    await screenshots('uart-echo');

    // A wiring without a terminal shows the serial pane, which sends what is typed in it.
    await chooseExample('blink.asm');
    await loadSource(join(repository, 'tests/web/programs/echo.asm'));
    await page.select('#run-speed-choice', '1');
    await page.click('#terminal-clear');
    await page.click('#run-go');
    await page.waitForFunction(() => document.getElementById('run').dataset.running === 'true');
    await page.type('#uart-input', 'Hi 8051');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('run-terminal').textContent === 'Hi 8051', { timeout: 10000 });
    assert.equal(await clickAndStop('run-pause'), 'pause');
  });

  test('the board\'s parts follow the running program: a keypad press read by an interrupt, the LCD\'s text, a 7-segment counter', async () => {
    const label = (selector) => page.$eval(selector, (node) => node.getAttribute('aria-label'));
    await chooseExample('keypad.asm');
    await page.select('#run-speed-choice', '1');
    await page.click('#run-go');
    await page.waitForFunction(() => document.getElementById('run').dataset.running === 'true');
    await page.$eval('[aria-label="Key 9"]', (k) => k.scrollIntoView({ block: 'center' }));
    const key = await (await page.$('[aria-label="Key 9"]')).boundingBox();
    await page.mouse.move(key.x + 5, key.y + 5);
    await page.mouse.down();
    await new Promise((held) => setTimeout(held, 150));
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector('.board-terminal')?.textContent === '9', { timeout: 10000 });
    assert.equal(await clickAndStop('run-pause'), 'pause');

    await chooseExample('lcd_4bit.asm');
    await page.select('#run-speed-choice', '10');
    assert.equal(await clickAndStop('run-go'), 'self loop', 'the LCD example ends when its text is written');
    assert.match(await label('.board-lcd'), /^LCD: Korvax 4-bit/);

    // The counter's four digits, read as a number, go up while it runs.
    await chooseExample('counter7seg.asm');
    await page.select('#run-speed-choice', '1');
    await page.click('#run-go');
    const count = () => page.$eval('.board-display', (d) => Number(/^display: (\d), (\d), (\d), (\d)$/.exec(d.getAttribute('aria-label'))?.slice(1).join('') ?? -1));
    await page.waitForFunction(() => /^display: 0, 0, 0, [1-9]$/.test(document.querySelector('.board-display')?.getAttribute('aria-label')), { timeout: 10000 });
    const first = await count();
    await page.waitForFunction((n) => {
      const digits = /^display: (\d), (\d), (\d), (\d)$/.exec(document.querySelector('.board-display')?.getAttribute('aria-label'));
      return digits && Number(digits.slice(1).join('')) > n;
    }, { timeout: 10000 }, first);
    assert.equal(await clickAndStop('run-pause'), 'pause');
    assert.ok((await count()) > first);
    await screenshots('counter', '#run-board');
  });

  test('the SFR view holds the registers of the chip chosen in the options', async () => {
    await chooseExample('segments.asm');
    const sfrs = () => page.$$eval('#run-sfrs tr', (rows) => rows.map((r) => r.dataset.sfr));
    await clickAndStop('run-step');
    const plain = await sfrs();
    assert.ok(plain.includes('T2CON') && !plain.includes('P4'), plain.join(' '));
    await page.select('#opt-chip', '-80535');
    await clickAndStop('run-step');
    const siemens = await sfrs();
    assert.ok(siemens.includes('P4') && siemens.includes('ADCON'), siemens.join(' '));
    await page.select('#opt-chip', '');
  });

  test('the run controls are named, reachable with Tab and show their focus', async () => {
    const names = [];
    for (const element of await page.$$('#run button, #run input, #run select, #run [tabindex="0"]')) {
      // Controls inside a closed part (the board's wiring form) are in no tree until opened.
      if (!(await element.evaluate((e) => e.checkVisibility()))) continue;
      const node = await page.accessibility.snapshot({ root: element, interestingOnly: false });
      names.push([await element.evaluate((e) => e.id), node?.name ?? '']);
    }
    assert.deepEqual(names.filter(([, name]) => !name.trim()), [], 'controls without a name');
    await page.focus('#run-go');
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => ({ id: document.activeElement.id, outline: getComputedStyle(document.activeElement).outlineStyle }));
    assert.equal(focused.id, 'run-step');
    assert.notEqual(focused.outline, 'none');
    assert.deepEqual(pageErrors, []);
  });
});
