// The playground page in headless Chromium: the panes of an assembly must
// be the golden files of the same command line, byte for byte; the error
// click, include tabs, downloads, the chip choice and keyboard use are
// driven as a person would. Screenshots are kept in the artifacts folder.
//   node --test tests/web/page_test.mjs   (KORVAX_SITE = the built page)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import {
  downloadFile, findChromium, launchChromium, loadPuppeteer, maskTimings, readFixture, repository, requireOrSkip, serveFolder,
} from './browser.mjs';
import { ALWAYS, makeControls } from '../../web/src/options.js';

// The page's controls, made from the assembler's chip words as the page makes them.
const words = JSON.parse(readFileSync(join(repository, 'contrib/korvax-words.json'), 'utf8'));
const CONTROLS = makeControls(words.chips.map((chip) => chip.options));

const site = resolve(process.env.KORVAX_SITE ?? join(repository, 'build-wasm/web/site'));
const artifacts = resolve(process.env.KORVAX_ARTIFACTS ?? join(tmpdir(), 'korvax-web-artifacts'));
const puppeteer = loadPuppeteer();
const chromium = findChromium();
requireOrSkip(puppeteer, 'puppeteer-core is not installed (npm ci in web/)');
requireOrSkip(chromium, 'Debian chromium is not installed');
requireOrSkip(existsSync(join(site, 'index.html')), `the page is not built in ${site}`);
mkdirSync(artifacts, { recursive: true });

let server;
let browser;
let page;
const pageErrors = [];
const farRequests = [];  // anything the page asks of another place than its folder

before(async () => {
  server = await serveFolder(site);
  browser = await launchChromium(puppeteer, chromium);
  page = await browser.newPage();
  page.on('pageerror', (error) => pageErrors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') pageErrors.push(message.text()); });
  page.on('request', (request) => {
    if (!request.url().startsWith(server.url) && !/^(blob|data):/.test(request.url())) farRequests.push(request.url());
  });
  await openPage();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

async function openPage() {
  await page.goto(server.url, { waitUntil: 'load' });
  await page.waitForSelector('body[data-ready="true"]');
}

// Sets the controls so that the page's command line has exactly `options`
// (apart from their order); returns false when the page cannot give them.
async function setOptions(options) {
  const wanted = new Set(options);
  for (const word of ALWAYS) if (!wanted.delete(word)) return false;
  const settings = {};
  for (const control of CONTROLS) {
    if (control.kind === 'checkbox') {
      settings[control.id] = wanted.delete(control.word);
    } else {
      const choice = control.choices.find(([word]) => word && wanted.has(word));
      settings[control.id] = choice ? choice[0] : '';
      if (choice) wanted.delete(choice[0]);
    }
  }
  if (wanted.size > 0) return false;
  await page.evaluate((values) => {
    for (const [id, value] of Object.entries(values)) {
      const element = document.getElementById(id);
      if (element.type === 'checkbox') element.checked = value;
      else element.value = value;
      element.dispatchEvent(new Event('change'));
    }
  }, settings);
  return true;
}

async function commandLineWords() {
  return (await page.$eval('#command-line', (e) => e.textContent)).split(' ');
}

async function assemble() {
  const runs = Number(await page.$eval('body', (b) => b.dataset.runs ?? '0'));
  await page.click('#assemble');
  await page.waitForFunction((n) => Number(document.body.dataset.runs ?? '0') > n, {}, runs);
}

async function panes() {
  return page.evaluate(() => {
    const text = (id) => {
      const pane = document.getElementById(id);
      return pane.classList.contains('absent') ? null : pane.textContent;
    };
    return {
      console: document.getElementById('pane-console').textContent,
      lst: text('pane-lst'), err: text('pane-err'), map: text('pane-map'), obj: text('pane-obj'),
      status: `${document.getElementById('status').dataset.exit}\n`,
    };
  });
}

async function loadFiles(paths) {
  const input = await page.$('#open-files');
  await input.uploadFile(...paths);
  await page.waitForFunction((n) => document.querySelectorAll('#file-tabs [role="tab"]').length === n, {}, paths.length);
}

function assertPanesMatch(shown, fixture) {
  for (const [kind, text] of Object.entries(fixture.expected)) {
    if (kind === 'files' || kind === 'absent' || kind === 'rep') continue;
    const actual = kind === 'console' ? maskTimings(shown.console) : shown[kind];
    assert.equal(actual, text, `${fixture.name}: the ${kind} pane differs from expected.${kind}`);
  }
}

// Replaces the text of the active tab by typing, as a person would.
async function replaceText(text) {
  await page.click('#editor .cm-content');
  await page.keyboard.down('Control');
  await page.keyboard.press('a');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  await page.keyboard.type(text);
}

// Renames the file in the active tab through its name field.
async function renameFile(name) {
  await page.click('#file-name', { clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.type('#file-name', name);
  await page.keyboard.press('Enter');
  assert.equal(await activeTabName(), name);
}

async function activeTabName() {
  return page.$eval('#file-tabs [aria-selected="true"]', (tab) => tab.dataset.file);
}

async function cursorLine() {
  return page.evaluate(() => {
    const active = document.querySelector('#editor .cm-activeLine');
    const lines = [...document.querySelectorAll('#editor .cm-line')];
    return { index: lines.indexOf(active) + 1, text: active?.textContent ?? null, focused: document.activeElement?.classList.contains('cm-content') };
  });
}

const downloadBytes = (buttonId, name) => downloadFile(page, buttonId, name);

describe('the page', () => {
  test('loads with every control named by its label, as Chromium names them, and without script errors', async () => {
    const unnamed = [];
    for (const element of await page.$$('input, select, button, [role="tab"], [tabindex="0"], [contenteditable="true"]')) {
      // Controls not rendered (a closed part, such as the board's wiring form) have no node to name yet.
      if (!(await element.evaluate((e) => e.checkVisibility()))) continue;
      // A placeholder is no label: it goes when the field is typed into.
      const node = await page.accessibility.snapshot({ root: element, interestingOnly: false });
      const placeholder = await element.evaluate((e) => e.getAttribute('placeholder'));
      if (!node?.name?.trim() || node.name === placeholder) unnamed.push(await element.evaluate((e) => e.id || e.outerHTML.slice(0, 60)));
    }
    assert.deepEqual(unnamed, []);
    // The names come from the visible labels.
    const named = async (selector) => (await page.accessibility.snapshot({ root: await page.$(selector) })).name;
    assert.equal(await named('#opt-chip'), 'Target chip');
    assert.equal(await named('#open-files'), 'Open files…');
    assert.equal(await named('#pane-err'), 'Error file');
    assert.equal(await named('#editor .cm-content'), 'Source text');
    assert.deepEqual(await commandLineWords(), ['korvax', 'blink.asm', '-l', ...ALWAYS]);
    assert.deepEqual(pageErrors, []);
  });

  test('the chip menu offers the chip words of the assembler', async () => {
    const offered = await page.$$eval('#opt-chip option', (list) => list.map((o) => o.value));
    assert.deepEqual(offered, ['', ...words.chips.flatMap((chip) => chip.options).map((w) => `-${w}`)]);
  });

  // Fixtures whose command line the page's controls can give, and how their
  // files get into the page.
  const goldenCases = [
    { fixture: 'example_blink', load: 'menu' },
    { fixture: 'example_hello_uart', load: 'menu' },
    { fixture: 'example_segments', load: 'menu' },
    { fixture: 'chip_80535_names', args: '80535', load: 'files' },
    { fixture: 'chip_80535_names', args: 'default', load: 'files' },
    { fixture: 'include_errors_with_every_output', load: 'files' },
    { fixture: 'statements_without_leading_blanks', load: 'typed' },
  ];
  for (const { fixture: name, args, load } of goldenCases) {
    test(`panes equal the golden files of ${name}${args ? ` args.${args}` : ''} (source ${load === 'typed' ? 'typed' : `from the ${load}`})`, async () => {
      const fixture = readFixture(name, args);
      await openPage();
      if (load === 'menu') {
        await page.select('#example', fixture.main);
      } else if (load === 'files') {
        const main = fixture.files.find((f) => f.endsWith(`/${fixture.main}`));
        await loadFiles([main, ...fixture.files.filter((f) => f !== main)]);
      } else {
        // Typed into an empty editor as a person would, line by line.
        const text = readFileSync(fixture.files[0], 'utf8');
        await replaceText(text);
        const typed = await page.evaluate(() => [...document.querySelectorAll('#editor .cm-line')].map((l) => l.textContent).join('\n'));
        assert.equal(typed, text, 'the editor holds other text than was typed');
        await renameFile(fixture.main);
      }
      assert.ok(await setOptions(fixture.options), `the page cannot give the options ${fixture.options.join(' ')}`);
      const words = await commandLineWords();
      assert.equal(words[1], fixture.main);
      assert.deepEqual(words.slice(2).sort(), [...fixture.options].sort());
      await assemble();
      assertPanesMatch(await panes(), fixture);
    });
  }

  test('an error line of the error file puts the cursor on its line in its file', async () => {
    const fixture = readFixture('include_errors_with_every_output');
    await openPage();
    const main = fixture.files.find((f) => f.endsWith('/source.asm'));
    await loadFiles([main, ...fixture.files.filter((f) => f !== main)]);
    await assemble();
    const entries = await page.$$eval('#pane-err button.entry', (list) => list.map((b) => [b.dataset.file, Number(b.dataset.line)]));
    assert.deepEqual(entries, [['source.asm', 3], ['part.inc', 3], ['source.asm', 5]]);
    const sources = { 'source.asm': readFileSync(main, 'utf8'), 'part.inc': readFileSync(join(fixture.dir, 'part.inc'), 'utf8') };
    for (const [index, [file, line]] of entries.entries()) {
      const buttons = await page.$$('#pane-err button.entry');
      await buttons[index].click();
      assert.equal(await activeTabName(), file);
      const cursor = await cursorLine();
      assert.equal(cursor.text, sources[file].split('\n')[line - 1], `entry ${index + 1}: the cursor is not on line ${line} of ${file}`);
      assert.ok(cursor.focused, 'the editor does not have the focus after the click');
    }
    await page.screenshot({ path: join(artifacts, 'page-errors-1280x800-full.png'), fullPage: true });
  });

  test('an include file added as a tab is found by #include', async () => {
    await openPage();
    await replaceText('org 100h\n#include table.inc\nmov a,#tablesize\n');
    await page.type('#new-file-name', 'table.inc');
    await page.click('#add-file');
    assert.equal(await activeTabName(), 'table.inc');
    await replaceText('tablesize equ 3\ndb 1,2,3\n');
    await assemble();
    const shown = await panes();
    assert.equal(shown.status, '0\n', shown.console);
    assert.match(shown.console, /opening file table\.inc/);
    assert.equal(shown.obj, ':0501000001020374037D\n:00000001FF\n');
    // The main file's tab still holds its own text.
    await page.click('#file-tabs [data-file="blink.asm"]');
    assert.match(await page.$eval('#editor .cm-content', (e) => e.textContent), /#include table\.inc/);
  });

  test('each assembly starts afresh: a label of the last run is unknown to the next', async () => {
    await openPage();
    await replaceText('here: nop\n');
    await assemble();
    assert.equal((await panes()).status, '0\n');
    await replaceText('ljmp here\n');
    await assemble();
    const shown = await panes();
    assert.equal(shown.status, '1\n');
    assert.match(shown.err, /Unresolved Operand/);
  });

  test('downloads give the object file, its .hex copy and the binary image', async (t) => {
    const fixture = readFixture('example_blink');
    await openPage();
    await page.select('#example', 'blink.asm');
    await assemble();
    const obj = await downloadBytes('download-obj', 'blink.obj');
    assert.equal(obj.toString('latin1'), fixture.expected.obj);
    assert.deepEqual(await downloadBytes('download-hex', 'blink.hex'), obj);
    // srec_cat makes the same image by the same rule: FFh from 0000h up to a
    // multiple of 16 bytes past the highest address used (0052h here).
    const image = await downloadBytes('download-bin', 'blink.bin');
    assert.equal(image.length, 0x60);
    const work = mkdtempSync(join(tmpdir(), 'korvax-srec-'));
    const oracle = spawnSync('srec_cat', [join(fixture.dir, 'expected.obj'), '-Intel', '-fill', '0xFF', '0', String(image.length),
      '-o', join(work, 'image.bin'), '-Binary']);
    if (oracle.error?.code === 'ENOENT') {
      assert.notEqual(process.env.CI, 'true', 'srec_cat (srecord) is not installed');
      t.skip('srec_cat (srecord) is not installed');
      return;
    }
    assert.equal(oracle.status, 0, String(oracle.stderr));
    assert.deepEqual(image, readFileSync(join(work, 'image.bin')));
  });

  test('a size in the image field overrides the default and must hold the code', async () => {
    await openPage();
    await page.select('#example', 'blink.asm');
    await assemble();
    const standard = await downloadBytes('download-bin', 'blink.bin');
    for (const [field, length] of [['256', 256], ['0x100', 256], ['0x60', 0x60]]) {
      await page.$eval('#image-size', (input, value) => { input.value = value; }, field);
      const image = await downloadBytes('download-bin', 'blink.bin');
      assert.equal(image.length, length, `size field ${field}`);
      assert.deepEqual(image.subarray(0, standard.length), standard);
      assert.ok(image.subarray(standard.length).every((b) => b === 0xff));
    }
    const refusals = [
      ['0x50', /An image of 80 bytes cannot hold the code up to 0052h/],
      ['8k', /not a number of bytes/],
      ['0', /not a number of bytes/],
      ['65537', /not a number of bytes/],
    ];
    for (const [field, message] of refusals) {
      await page.$eval('#image-size', (input, value) => { input.value = value; }, field);
      await page.click('#download-bin');
      assert.match(await page.$eval('#download-message', (e) => e.textContent), message, `size field ${field}`);
    }
  });

  test('overlapping records give a message instead of a .hex copy or an image', async () => {
    await openPage();
    await replaceText('org 10h\nnop\nnop\norg 11h\ninc a\n');
    await assemble();
    for (const button of ['download-hex', 'download-bin']) {
      await page.$eval('#download-message', (e) => { e.textContent = ''; });
      await page.click(`#${button}`);
      assert.match(await page.$eval('#download-message', (e) => e.textContent), /Overlapping records: address 0011h/, button);
    }
  });

  test('the chosen chip decides which SFR names are coloured and known', async () => {
    await openPage();
    await replaceText('mov p4,#1\n');
    const colourOf = () => page.evaluate(() => {
      const span = [...document.querySelectorAll('#editor .cm-line span')].find((s) => s.textContent === 'p4');
      return span ? span.className : '';
    });
    assert.doesNotMatch(await colourOf(), /tok-atom/);
    await assemble();
    assert.notEqual((await panes()).status, '0\n');
    await page.select('#opt-chip', '-80535');
    assert.match(await colourOf(), /tok-atom/);
    assert.ok((await commandLineWords()).includes('-80535'));
    await assemble();
    assert.equal((await panes()).status, '0\n');
  });

  // The element that shows the keyboard focus: the focused one, its label (the
  // file input's button) or the editor's frame; its outline must be drawn.
  const focusShown = () => page.evaluate(() => {
    const element = document.activeElement;
    const candidates = [element, ...(element.labels ?? []), element.closest('#editor')].filter(Boolean);
    return candidates.some((c) => {
      const style = getComputedStyle(c);
      const box = c.getBoundingClientRect();
      const seen = style.opacity !== '0' && style.visibility !== 'hidden' && box.width > 2 && box.height > 2;
      return seen && style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0;
    });
  });

  async function tabUntil(id, reached) {
    for (let i = 0; i < 60; i++) {
      await page.keyboard.press('Tab');
      const at = await page.evaluate(() => document.activeElement?.id || document.activeElement?.className);
      assert.ok(await focusShown(), `the focus on ${at} is not shown`);
      reached.add(at);
      if (at === id) return;
    }
    assert.fail(`Tab never reaches ${id} (reached: ${[...reached].join(', ')})`);
  }

  test('the keyboard alone reaches every control, shows where it is, assembles and follows an error', async () => {
    const fixture = readFixture('include_errors_with_every_output');
    await openPage();
    const main = fixture.files.find((f) => f.endsWith('/source.asm'));
    await loadFiles([main, ...fixture.files.filter((f) => f !== main)]);
    await page.evaluate(() => { document.activeElement?.blur(); window.scrollTo(0, 0); });
    const reached = new Set();
    await tabUntil('assemble', reached);
    for (const id of ['example', 'open-files', 'tab-0', 'file-name', 'new-file-name', 'add-file', 'cm-content', ...CONTROLS.map((c) => c.id)]) {
      assert.ok(reached.has(id), `Tab never reaches ${id} before Assemble (reached: ${[...reached].join(', ')})`);
    }
    const runs = Number(await page.$eval('body', (b) => b.dataset.runs ?? '0'));
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => Number(document.body.dataset.runs ?? '0') > n, {}, runs);
    assert.equal((await panes()).status, '3\n');
    // On past the enabled downloads to the error file's first entry.
    await tabUntil('entry', reached);
    for (const id of ['image-size', 'download-obj', 'download-hex', 'download-bin', 'pane-console']) {
      assert.ok(reached.has(id), `Tab never reaches ${id} after Assemble (reached: ${[...reached].join(', ')})`);
    }
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');  // the second entry: line 3 of part.inc
    assert.equal(await activeTabName(), 'part.inc');
    const cursor = await cursorLine();
    assert.equal(cursor.text, readFileSync(join(fixture.dir, 'part.inc'), 'utf8').split('\n')[2]);
    assert.ok(cursor.focused);
    // The file tabs: the arrow keys move between them.
    await page.focus('#tab-1');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await activeTabName(), 'source.asm');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-0');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await activeTabName(), 'part.inc');
  });

  test('screenshots at 1280x800 and on a phone-sized window', async () => {
    const windows = [
      ['page-1280x800', { width: 1280, height: 800 }],
      ['page-phone-390x844', { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 }],
    ];
    for (const [name, viewport] of windows) {
      await page.setViewport(viewport);
      await openPage();
      await page.select('#example', 'hello_uart.asm');
      await assemble();
      await page.evaluate(() => window.scrollTo(0, 0));
      await page.screenshot({ path: join(artifacts, `${name}.png`) });
      await page.screenshot({ path: join(artifacts, `${name}-full.png`), fullPage: true });
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${name}: the page is ${overflow} px wider than the window`);
    }
    await page.setViewport({ width: 1280, height: 800 });
    console.log(`screenshots in ${artifacts}`);
    assert.deepEqual(pageErrors, []);
    assert.deepEqual(farRequests, [], 'the page asked for something outside its folder');
  });
});
