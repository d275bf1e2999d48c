// The board's view (web/src/board_view.js) in headless Chromium, over the
// real board: the simulator's WebAssembly module runs the examples in the
// page through the worker's bridge, the view draws every snapshot, and the
// test acts through the view's controls with the mouse and the keyboard:
// the LED of a closed switch lights, a keypad press reaches the interrupt
// routine, typed bytes come back through the terminal, the LCD and the
// 7-segment display show their text. The wiring editor adds, changes and
// removes parts and refuses a bad pin. Screenshots at desktop and phone
// widths go to the artifacts folder.
//   KORVAX_SIM_MODULE=wasm/web/korvax-sim.js KORVAX_BINARY=korvax node --test tests/web/board_view_test.mjs
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import {
  collectPageErrors, findChromium, launchChromium, loadPuppeteer, openReady, repository, requireOrSkip, serveFolder,
} from './browser.mjs';

const { KORVAX_SIM_MODULE, KORVAX_BINARY } = process.env;
const artifacts = resolve(process.env.KORVAX_ARTIFACTS ?? join(tmpdir(), 'korvax-web-artifacts'));
const puppeteer = loadPuppeteer();
const chromium = findChromium();
requireOrSkip(puppeteer, 'puppeteer-core is not installed (npm ci in web/)');
requireOrSkip(chromium, 'Debian chromium is not installed');
requireOrSkip(KORVAX_SIM_MODULE && existsSync(KORVAX_SIM_MODULE), 'KORVAX_SIM_MODULE (the built korvax-sim.js) is not there');
requireOrSkip(KORVAX_BINARY && existsSync(KORVAX_BINARY), 'KORVAX_BINARY (korvax) is not there');
mkdirSync(artifacts, { recursive: true });

const EXAMPLES = ['buttons', 'keypad', 'uart_echo', 'lcd_4bit', 'counter7seg'];

// The page: the view over a board of the module, run by hand from the test.
const PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Board</title><link rel="icon" href="data:,"><link rel="stylesheet" href="board.css"><script src="korvax-sim.js"></script></head>
<body><main id="board"></main>
<script type="module">
import { BoardView } from './board_view.js';
import { createBoard } from './board_bridge.js';
const sim = await createSimulator();
let machine = 0, board = null;
window.inputs = [];
window.wirings = [];
const view = new BoardView(document.getElementById('board'), {
  onInput(event) { window.inputs.push(event); const message = board.input(event); if (message) throw new Error(message); view.update(board.state()); },
  onWiringChange(wiring) { window.wirings.push(wiring); },
});
window.rig = {
  async load(name) {
    board?.destroy();
    if (machine) sim._sim_destroy(machine);
    machine = sim._sim_create(1, 12e6);
    const hex = await (await fetch(name + '.obj')).text();
    const error = sim.ccall('sim_load_hex', 'string', ['number', 'string'], [machine, hex]);
    if (error) throw new Error(error);
    const wiring = await (await fetch(name + '.board.json')).json();
    view.setWiring(wiring);
    board = createBoard(sim, sim._sim_machine(machine), wiring);
    view.update(board.state());
  },
  run(seconds) { sim._sim_run(machine, seconds * 1e6); view.update(board.state()); },
  wiring: () => view.wiring(),
};
document.body.dataset.ready = 'true';
</script></body></html>`;

let server;
let browser;
let page;
const pageErrors = [];

before(async () => {
  const site = mkdtempSync(join(tmpdir(), 'korvax-board-view-'));
  writeFileSync(join(site, 'index.html'), PAGE);
  for (const name of ['src/board_view.js', 'src/board_bridge.js', 'board.css']) copyFileSync(join(repository, 'web', name), join(site, name.split('/').pop()));
  copyFileSync(KORVAX_SIM_MODULE, join(site, 'korvax-sim.js'));
  for (const name of EXAMPLES) {
    copyFileSync(join(repository, 'examples', `${name}.asm`), join(site, `${name}.asm`));
    copyFileSync(join(repository, 'examples', `${name}.board.json`), join(site, `${name}.board.json`));
    const assembly = spawnSync(resolve(KORVAX_BINARY), [`${name}.asm`, '-o'], { cwd: site, encoding: 'latin1' });
    assert.equal(assembly.status, 0, assembly.stdout);
  }
  server = await serveFolder(site);
  browser = await launchChromium(puppeteer, chromium);
  page = collectPageErrors(await browser.newPage(), pageErrors);
  await openReady(page, server.url);
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A change of isMobile reloads the page: the next steps wait for it.
async function viewport(size) {
  await page.setViewport(size);
  await page.waitForFunction(() => window.rig && document.body.dataset.ready === 'true');
}
const load = (name) => page.evaluate((n) => window.rig.load(n), name);
const run = (seconds) => page.evaluate((s) => window.rig.run(s), seconds);
const lit = (selector) => page.$$eval(selector, (nodes) => nodes.map((node) => (node.classList.contains('on') ? 1 : 0)).join(''));
const label = (selector) => page.$eval(selector, (node) => node.getAttribute('aria-label'));

test('a switch clicked lights its LED, a held button interrupts', async () => {
  await load('buttons');
  await run(0.001);
  assert.equal(await lit('[data-part="leds"] .board-led'), '00000000');
  await page.click('[aria-label="Switch 2 on P2.2"]');
  await run(0.001);
  assert.equal(await page.$eval('[aria-label="Switch 2 on P2.2"]', (n) => n.getAttribute('aria-pressed')), 'true');
  assert.equal(await lit('[data-part="leds"] .board-led'), '00100000');
  assert.equal(await label('.board-cell:nth-child(1) .board-led'), 'LED 0 on P1.0: off');
  // Lit the whole frame: full glow, another colour than a dark LED's.
  const looks = await page.$$eval('[data-part="leds"] .board-led', (nodes) => nodes.map((node) => [node.style.getPropertyValue('--glow'), getComputedStyle(node).backgroundColor]));
  assert.equal(looks[2][0], '1');
  assert.equal(looks[1][0], '0');
  assert.notEqual(looks[2][1], looks[1][1]);
  // The INT0 button, held with the mouse while the program runs.
  const button = await page.$('[aria-label="Button 0 on P3.2"]');
  const box = await button.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await run(0.002);
  await page.mouse.up();
  await run(0.001);
  assert.equal(await lit('[data-part="leds"] .board-led'), '11011111');
  assert.deepEqual(await page.evaluate(() => window.inputs.slice(-2)), [
    { part: 'buttons', action: 'press', index: 0 }, { part: 'buttons', action: 'release', index: 0 }]);
  // The other button from the keyboard: Space holds it.
  await page.focus('[aria-label="Button 1 on P3.3"]');
  await page.keyboard.down(' ');
  await run(0.002);
  await page.keyboard.up(' ');
  await run(0.001);
  assert.equal(await lit('[data-part="leds"] .board-led'), '00100000');
  await page.screenshot({ path: join(artifacts, 'board-buttons-desktop.png'), fullPage: true });
});

test('a keypad press reaches the interrupt routine, by mouse and by keyboard', async () => {
  await load('keypad');
  await run(0.001);
  await page.click('[aria-label="Key 5"]');  // down and up before the machine runs: the key stays down until it has
  await run(0.005);
  await run(0.001);  // and is let go by the snapshot after that run
  const key9 = await (await page.$('[aria-label="Key 9"]')).boundingBox();
  await page.mouse.move(key9.x + 5, key9.y + 5);
  await page.mouse.down();
  assert.equal(await page.$eval('[aria-label="Key 9"]', (n) => n.getAttribute('aria-pressed')), 'true');
  await run(0.005);
  await page.mouse.up();
  await run(0.001);
  await page.focus('[aria-label="Key 1"]');
  await page.keyboard.down('#');
  await run(0.005);
  await page.keyboard.up('#');
  await run(0.001);
  assert.equal(await page.$eval('.board-terminal', (n) => n.textContent), '59#');
  assert.equal(await lit('[data-part="leds"] .board-led'), '01110000');  // 14: the # key
});

test('typed bytes come back through the terminal', async () => {
  await load('uart_echo');
  await run(0.05);
  await page.focus('.board-typing');
  await page.keyboard.type('hi');
  await page.keyboard.press('Enter');
  await run(0.05);
  assert.equal(await page.$eval('.board-terminal', (n) => n.textContent), 'Type and I echo.\nhi\n');
  await page.click('[aria-label="Clear the terminal"]');
  assert.equal(await page.$eval('.board-terminal', (n) => n.textContent), '');
});

test('the LCD and the 7-segment display show their text', async () => {
  await load('lcd_4bit');
  await run(0.2);
  assert.equal(await label('.board-lcd'), 'LCD: Korvax 4-bit ▫ / busy flag read');
  assert.equal(await page.$$eval('.board-lcd-cell', (cells) => cells.slice(0, 6).map((cell) => cell.textContent).join('')), 'Korvax');
  assert.equal(await page.$$eval('.board-lcd-cell:nth-child(14) .board-glyph rect', (dots) => dots.length), 9);  // the smiley's nine dots
  await load('counter7seg');
  await run(10.5 * 50 * 2023e-6);
  assert.equal(await label('.board-display'), 'display: 0, 0, 1, 0');
  assert.equal(await page.$$eval('.board-digit:nth-child(3) .on', (segments) => segments.length), 2);
  await page.screenshot({ path: join(artifacts, 'board-display-desktop.png'), fullPage: true });
});

test('the wiring editor adds, changes and removes parts and refuses a bad pin', async () => {
  await load('buttons');
  await page.click('.board-editor > summary');
  await page.select('#board-new-type', 'leds');
  assert.equal(await page.$eval('#board-new-id', (n) => n.value), 'leds2');
  await page.$eval('[data-field="pins"]', (n) => { n.value = ''; });
  await page.type('[data-field="pins"]', 'P0.1 P5.0');
  await page.click('.board-form [type="submit"]');
  assert.match(await page.$eval('.board-error', (n) => n.textContent), /'P5\.0' is not a pin/);
  await page.$eval('[data-field="pins"]', (n) => { n.value = ''; });
  await page.type('[data-field="pins"]', 'p0.1, p0.2');
  await page.select('[data-option="active"]', 'low');
  await page.click('.board-form [type="submit"]');
  let wiring = await page.evaluate(() => window.wirings.at(-1));
  assert.deepEqual(wiring.parts.at(-1), { type: 'leds', id: 'leds2', pins: ['P0.1', 'P0.2'], active: 'low' });
  assert.equal(await page.$$eval('[data-part="leds2"] .board-led', (nodes) => nodes.length), 2);
  await page.screenshot({ path: join(artifacts, 'board-wiring-desktop.png'), fullPage: true });
  await page.click('[aria-label="Edit buttons"]');
  await page.$eval('[data-field="pins"]', (n) => { n.value = ''; });
  await page.type('[data-field="pins"]', 'P3.4');
  await page.keyboard.press('Enter');
  wiring = await page.evaluate(() => window.wirings.at(-1));
  assert.deepEqual(wiring.parts.find((part) => part.id === 'buttons'), { type: 'buttons', id: 'buttons', pins: 'P3.4' });
  await page.click('[aria-label="Remove leds2"]');
  wiring = await page.evaluate(() => window.wirings.at(-1));
  assert.deepEqual(wiring.parts.map((part) => part.id), ['leds', 'switches', 'buttons']);
  assert.deepEqual(await page.evaluate(() => window.rig.wiring()), wiring);
  assert.equal(await page.$$eval('[data-part]', (nodes) => nodes.length), 3);
});

test('every control is labelled, reachable by Tab with its focus shown, and the phone width fits', async () => {
  await load('keypad');
  const unlabelled = await page.$$eval('button, input, select, textarea', (controls) => controls.filter((control) => {
    if (control.getAttribute('aria-label') || control.textContent.trim()) return false;
    return !(control.id && document.querySelector(`label[for="${control.id}"]`));
  }).map((control) => control.outerHTML));
  assert.deepEqual(unlabelled, []);
  await page.focus('body');
  const reached = new Set();
  for (let i = 0; i < 50; ++i) {
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => {
      const node = document.activeElement;
      if (node === document.body) return { name: '', outline: '' };
      const name = node.getAttribute('aria-label') ?? node.labels?.[0]?.textContent ?? node.textContent.trim();
      return { name, outline: getComputedStyle(node).outlineStyle };
    });
    reached.add(focused.name);
    if (focused.name) assert.notEqual(focused.outline, 'none', focused.name);
  }
  for (const name of ['Key 1', 'Key D', 'Type to send to the UART (Enter sends CR)', 'Clear the terminal']) assert.ok(reached.has(name), `${name} not in ${[...reached].join(' | ')}`);
  await viewport({ width: 390, height: 844, isMobile: true });
  for (const name of ['keypad', 'lcd_4bit', 'buttons']) {
    await load(name);
    await run(0.2);
    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.ok(overflow <= 0, `${name}: ${overflow} px wider than the phone`);
    await page.screenshot({ path: join(artifacts, `board-${name}-phone.png`), fullPage: true });
  }
  await viewport({ width: 1280, height: 800 });
  // In a narrow pane of a wide window the parts fit the pane.
  await page.$eval('#board', (node) => { node.style.display = 'block'; node.style.width = '330px'; });
  await load('lcd_4bit');
  assert.ok(await page.$eval('#board', (node) => node.scrollWidth <= node.clientWidth), 'the LCD is wider than its pane');
  await page.$eval('#board', (node) => { node.style.width = ''; });
  assert.deepEqual(pageErrors, []);
});
