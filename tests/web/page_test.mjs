// The playground page in headless Chromium: the panes of an assembly (read
// through their copy buttons) must be the golden files of the same command
// line, byte for byte; files of any bytes and line ends must assemble as
// the native korvax assembles them; errors and addresses are marked in the
// editor; the work survives a reload and travels in a share link; the error
// click, include tabs, downloads, the chip choice, keyboard use and the
// phone layout are driven as a person would. Screenshots are kept in the
// artifacts folder.
//   node --test tests/web/page_test.mjs   (KORVAX_SITE = the built page,
//   KORVAX_BINARY = the native korvax)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { deflateRawSync, inflateRawSync } from 'node:zlib';

import {
  collectPageErrors, downloadFile, findChromium, launchChromium, loadPuppeteer, maskTimings, openReady, readFixture,
  repository, requireOrSkip, serveFolder,
} from './browser.mjs';
import { ALWAYS, makeControls } from '../../web/src/options.js';
import { hexToBinary } from '../../web/src/hex_image.js';

// The page's controls, made from the assembler's chip words as the page makes them.
const words = JSON.parse(readFileSync(join(repository, 'contrib/korvax-words.json'), 'utf8'));
const CONTROLS = makeControls(words.chips.map((chip) => chip.options));

const site = resolve(process.env.KORVAX_SITE ?? join(repository, 'build-wasm/web/site'));
const artifacts = resolve(process.env.KORVAX_ARTIFACTS ?? join(tmpdir(), 'korvax-web-artifacts'));
const native = resolve(process.env.KORVAX_BINARY ?? join(repository, 'build/korvax'));
const puppeteer = loadPuppeteer();
const chromium = findChromium();
requireOrSkip(puppeteer, 'puppeteer-core is not installed (npm ci in web/)');
requireOrSkip(chromium, 'Debian chromium is not installed');
requireOrSkip(existsSync(join(site, 'index.html')), `the page is not built in ${site}`);
requireOrSkip(existsSync(native), `the native korvax is not built at ${native}`);
mkdirSync(artifacts, { recursive: true });

let server;
let browser;
let context;
let page;
const pageErrors = [];
const farRequests = [];  // anything the page asks of another place than its folder

before(async () => {
  server = await serveFolder(site);
  browser = await launchChromium(puppeteer, chromium);
  await openPage();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

// A page of its own (`target` in `into`), with the clipboard allowed and
// its errors and requests watched.
async function newPage(into) {
  await into.overridePermissions(server.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const fresh = collectPageErrors(await into.newPage(), pageErrors);
  fresh.on('request', (request) => {
    if (!request.url().startsWith(server.url) && !/^(blob|data):/.test(request.url())) farRequests.push(request.url());
  });
  return fresh;
}

// The page in a fresh browser context: nothing kept from other tests.
async function openPage(url = server.url) {
  await context?.close();
  context = await browser.createBrowserContext();
  page = await newPage(context);
  await openReady(page, url);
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

// The text of a pane as its copy button copies it, null when the run wrote
// no such file.
async function paneText(kind) {
  const button = await page.$(`button.copy[data-pane="${kind}"]`);
  if (await button.evaluate((b) => b.disabled)) return null;
  await page.evaluate(() => navigator.clipboard.writeText(''));
  await button.click();
  await page.waitForFunction(() => /^Copied/.test(document.getElementById('results-note').textContent));
  const text = await page.evaluate(() => navigator.clipboard.readText());
  await page.$eval('#results-note', (note) => { note.textContent = ''; });
  return text;
}

async function panes() {
  const shown = { status: `${await page.$eval('#status', (e) => e.dataset.exit)}\n` };
  for (const kind of ['console', 'lst', 'err', 'map', 'obj']) shown[kind] = await paneText(kind);
  return shown;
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

const downloadBytes = (buttonId, name) => downloadFile(page, buttonId, name, context);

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
    const candidates = [element, ...(element.labels ?? []), element.closest('#editor, .text-pane')].filter(Boolean);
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
    for (const id of ['example', 'open-files', 'share', 'tab-0', 'cm-content']) {
      assert.ok(reached.has(id), `Tab never reaches ${id} before Assemble (reached: ${[...reached].join(', ')})`);
    }
    const runs = Number(await page.$eval('body', (b) => b.dataset.runs ?? '0'));
    await page.keyboard.press('Enter');
    await page.waitForFunction((n) => Number(document.body.dataset.runs ?? '0') > n, {}, runs);
    assert.equal(await page.$eval('#status', (e) => e.dataset.exit), '3');
    // On past the console and the copy buttons to the error table's first entry.
    await tabUntil('entry', reached);
    for (const id of ['show-addresses', 'copy', 'pane-err']) {
      assert.ok(reached.has(id), `Tab never reaches ${id} after Assemble (reached: ${[...reached].join(', ')})`);
    }
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');  // the second entry: line 3 of part.inc
    assert.equal(await activeTabName(), 'part.inc');
    const cursor = await cursorLine();
    assert.equal(cursor.text, readFileSync(join(fixture.dir, 'part.inc'), 'utf8').split('\n')[2]);
    assert.ok(cursor.focused);
    // Then on through the panes, the downloads and the file's tools to the options.
    await tabUntil(CONTROLS[CONTROLS.length - 1].id, reached);
    for (const id of ['image-size', 'download-obj', 'download-hex', 'download-bin', 'file-name', 'new-file-name', 'add-file', ...CONTROLS.map((c) => c.id)]) {
      assert.ok(reached.has(id), `Tab never reaches ${id} (reached: ${[...reached].join(', ')})`);
    }
    // The file tabs: the arrow keys move between them.
    await page.focus('#tab-1');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await activeTabName(), 'source.asm');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-0');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await activeTabName(), 'part.inc');
  });

  // What the editor shows beside its lines: per line number (1-based), the
  // error line's tooltip and the address gutter's text and tooltip.
  const editorMarks = () => page.evaluate(async () => {
    // The editor places its gutters at its next frame.
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const lines = [...document.querySelectorAll('#editor .cm-line')];
    const lineAt = (element) => {
      const top = element.getBoundingClientRect().top;
      return lines.findIndex((l) => Math.abs(l.getBoundingClientRect().top - top) < 3) + 1;
    };
    const errors = lines.map((l, i) => (l.classList.contains('cm-error-line') ? [i + 1, l.title] : null)).filter(Boolean);
    const addresses = [...document.querySelectorAll('#editor .cm-address-gutter .cm-gutterElement')]
      .filter((e) => e.textContent).map((e) => [lineAt(e), e.textContent, e.firstChild.title]);
    return { errors, addresses, listed: [...document.querySelectorAll('#editor-errors button')].map((b) => b.textContent) };
  });

  test('errors are marked at their lines in every file tab, with their texts as tooltips and in a list', async () => {
    const fixture = readFixture('include_errors_with_every_output');
    await openPage();
    const main = fixture.files.find((f) => f.endsWith('/source.asm'));
    await loadFiles([main, ...fixture.files.filter((f) => f !== main)]);
    assert.deepEqual((await editorMarks()).errors, [], 'marks before any assembly');
    await assemble();
    const expected = {
      'source.asm': [[3, 'Illegal Operand'], [5, 'Too Many Operands']],
      'part.inc': [[3, 'Operand Expected']],
    };
    for (const [file, errors] of Object.entries(expected)) {
      await page.click(`#file-tabs [data-file="${file}"]`);
      const marks = await editorMarks();
      assert.deepEqual(marks.errors, errors, `the error lines of ${file}`);
      assert.deepEqual(marks.listed, errors.map(([line, text]) => `line ${line}: ${text}`), `the list of errors under ${file}`);
      const badge = await page.$eval(`#file-tabs [data-file="${file}"] .badge`, (b) => b.textContent);
      assert.equal(badge, `${errors.length} error${errors.length === 1 ? '' : 's'}`);
    }
    // The table's entries and the list's lines are named for a screen reader.
    const named = async (selector) => (await page.accessibility.snapshot({ root: await page.$(selector) })).name;
    assert.equal(await named('#pane-err button.entry'), 'Line 3 of source.asm: Illegal Operand');
    assert.equal(await named('#editor-errors button'), 'line 3: Operand Expected');  // of part.inc, shown last
    // A line typed above moves the marks with their lines, until the next run.
    await page.click('#file-tabs [data-file="source.asm"]');
    await page.click('#editor .cm-content');
    await page.keyboard.down('Control');
    await page.keyboard.press('Home');
    await page.keyboard.up('Control');
    await page.keyboard.type('; one more line\n');
    const moved = await editorMarks();
    assert.deepEqual(moved.errors, [[4, 'Illegal Operand'], [6, 'Too Many Operands']]);
    assert.deepEqual(moved.listed, ['line 4: Illegal Operand', 'line 6: Too Many Operands']);
    // The error file's entries stand in a table of file, line and message.
    const table = await page.$$eval('#pane-err table tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
    assert.deepEqual(table, [['File', 'Line', 'Message'], ['source.asm', '3', 'Illegal Operand'], ['part.inc', '3', 'Operand Expected'],
      ['source.asm', '5', 'Too Many Operands']]);
    await page.screenshot({ path: join(artifacts, 'page-errors-marked-1280x800.png') });
  });

  // Runs the native korvax on `files` ({name: bytes}) in a folder of their
  // own with `options`; its output files as Latin-1 text, keyed by extension.
  function nativeRun(files, options) {
    const dir = mkdtempSync(join(tmpdir(), 'korvax-native-'));
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(dir, name), bytes);
    const main = Object.keys(files)[0];
    const run = spawnSync(native, [main, ...options], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
    const outputs = { status: `${run.status}\n` };
    for (const entry of readdirSync(dir)) {
      const kind = entry.slice(entry.lastIndexOf('.') + 1);
      if (!(entry in files)) outputs[kind] = readFileSync(join(dir, entry)).toString('latin1');
    }
    return { dir, outputs, paths: Object.keys(files).map((name) => join(dir, name)) };
  }

  const TIES = {
    'ties.asm': [
      '; addresses beside the source', '        org  100h', 'start:  mov  a,#1', '#include part.inc', '        db   1,2,3,4,5,6',
      'table:  dw   1234h', '        sjmp start', '',
    ].join('\n'),
    'part.inc': ['; included', '        inc  a', '        db   61h,62h,0', '        ljmp start', ''].join('\n'),
  };
  // Per file: line, address and bytes, as the map and object file of the
  // native run confirm below.
  const TIED = {
    'ties.asm': [[3, 0x100, '7401'], [5, 0x109, '010203040506'], [6, 0x10f, '1234'], [7, 0x111, '80ED']],
    'part.inc': [[2, 0x102, '04'], [3, 0x103, '616200'], [4, 0x106, '020100']],
  };

  test('each source line shows its address and bytes, included files too, and listing and source lines lead to each other', async () => {
    const oracle = nativeRun(TIES, ['-l', '-o', '-e', '-m']);
    const image = hexToBinary(oracle.outputs.obj, 0x200).image;
    for (const [file, lines] of Object.entries(TIED)) {
      for (const [line, address, bytes] of lines) {
        assert.equal(Buffer.from(image.subarray(address, address + bytes.length / 2)).toString('hex').toUpperCase(), bytes, `${file} ${line}`);
      }
    }
    for (const [file, line, address] of [['ties.asm', 3, '0100'], ['part.inc', 4, '0106']]) {
      assert.match(oracle.outputs.map, new RegExp(`#${file.replace('.', '\\.')}\\n(?:[0-9A-F]{4} +\\d+\\n)*${address} +0*${line}\\n`), `map: ${file} ${line}`);
    }
    await openPage();
    await loadFiles(oracle.paths);
    for (const listing of ['-l', '-lx']) {
      await page.select('#opt-listing', listing);
      await assemble();
      assert.equal(await paneText('lst'), nativeRun(TIES, [listing, '-o', '-e', '-m']).outputs.lst);
      for (const [file, lines] of Object.entries(TIED)) {
        await page.click(`#file-tabs [data-file="${file}"]`);
        // Included files get their addresses from an extended listing made
        // after the panes are filled.
        await page.waitForFunction((n) => [...document.querySelectorAll('#editor .cm-address-gutter .cm-gutterElement')]
          .filter((e) => e.textContent).length === n, {}, lines.length);
        const shown = (await editorMarks()).addresses;
        const hex = (a) => a.toString(16).toUpperCase().padStart(4, '0');
        assert.deepEqual(shown.map(([line, text]) => [line, text]),
          lines.map(([line, address, bytes]) => [line, `${hex(address)} ${bytes.slice(0, 8)}${bytes.length > 8 ? '…' : ''}`]), `${listing}: ${file}`);
        assert.deepEqual(shown.map(([, , title]) => title.replace(/ \(click.*$/, '')),
          lines.map(([, address, bytes]) => `address ${hex(address)}h, ${bytes.length / 2} byte${bytes.length === 2 ? '' : 's'}: ${bytes.match(/../g).join(' ')}`));
      }
      // A click on a listing line: the cursor on its source line.
      const clickListingRow = async (text) => {
        const rows = await page.$$('#pane-lst .cm-line');
        for (const row of rows) {
          if ((await row.evaluate((r) => r.textContent)).endsWith(text)) return row.click();
        }
        assert.fail(`no listing row ends with ${text}`);
      };
      await clickListingRow('table:  dw   1234h');
      assert.equal(await activeTabName(), 'ties.asm');
      assert.equal((await cursorLine()).text, 'table:  dw   1234h');
      const listingCursor = () => page.evaluate(() => ({
        text: document.querySelector('#pane-lst .cm-activeLine')?.textContent,
        focused: document.activeElement === document.querySelector('#pane-lst .cm-content'),
      }));
      // And back: Alt+L in the editor, then a click on an address.
      await page.keyboard.down('Alt');
      await page.keyboard.press('l');
      await page.keyboard.up('Alt');
      assert.deepEqual(await listingCursor(), { text: nativeRun(TIES, [listing]).outputs.lst.split('\n').find((r) => r.endsWith('dw   1234h')), focused: true });
      await page.click('#file-tabs [data-file="part.inc"]');
      const gutter = await page.$$('#editor .cm-address-gutter .cm-gutterElement');
      await gutter.at(-1).click();  // line 4, ljmp start
      if (listing === '-lx') {
        assert.match((await listingCursor()).text, /0106 020100 +ljmp start$/);
        await page.keyboard.press('ArrowUp');
        await page.keyboard.press('Enter');  // Enter on a listing line: its source line
        assert.equal(await activeTabName(), 'part.inc');
        assert.equal((await cursorLine()).text, '        db   61h,62h,0');
      } else {
        assert.match(await page.$eval('#results-note', (e) => e.textContent), /no line of its own in the listing/);
      }
    }
  });

  // The files, tabs and options the page shows.
  const shownWork = () => page.evaluate(async () => {
    const tabs = [...document.querySelectorAll('#file-tabs [role="tab"]')];
    const texts = [];
    for (const tab of tabs) {
      tab.click();
      texts.push([...document.querySelectorAll('#editor .cm-line')].map((l) => l.textContent).join('\n'));
    }
    return {
      files: tabs.map((t) => t.dataset.file), texts,
      chip: document.getElementById('opt-chip').value, symbols: document.getElementById('opt-symbols').checked,
      command: document.getElementById('command-line').textContent,
    };
  });

  async function makeWork() {
    await replaceText('org 100h\n#include table.inc\nmov a,#tablesize\n; Gr\u00fc\u00dfe\n');
    await page.type('#new-file-name', 'table.inc');
    await page.click('#add-file');
    await replaceText('tablesize equ 3\ndb 1,2,3\n');
    await page.select('#opt-chip', '-80535');
    await page.click('#opt-symbols');
    await page.click('#file-tabs [data-file="blink.asm"]');
    return shownWork();
  }

  test('a reload keeps the files, their tabs and the options', async () => {
    await openPage();
    const work = await makeWork();
    assert.deepEqual(work.files, ['blink.asm', 'table.inc']);
    await page.reload({ waitUntil: 'load' });
    await page.waitForSelector('body[data-ready="true"]');
    assert.deepEqual(await shownWork(), work);
    await assemble();
    assert.equal((await panes()).status, '0\n');
  });

  test('a share link carries the work into a fresh browser profile, deflated in the fragment', async () => {
    await openPage();
    const work = await makeWork();
    await page.click('#share');
    await page.waitForFunction(() => /^Copied/.test(document.getElementById('share-message').textContent));
    const link = await page.$eval('#share-link', (e) => e.value);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
    assert.ok(link.startsWith(`${server.url}#work=`), link);
    const packed = JSON.parse(inflateRawSync(Buffer.from(link.split('#work=')[1], 'base64url')).toString('utf8'));
    assert.deepEqual(packed.files.map((f) => f.name), ['blink.asm', 'table.inc']);
    await assemble();
    const objectHere = await paneText('obj');

    const other = await launchChromium(puppeteer, chromium);
    try {
      const outer = page;
      page = await newPage(other.defaultBrowserContext());
      await page.goto(link, { waitUntil: 'load' });
      await page.waitForSelector('body[data-ready="true"]');
      assert.deepEqual(await shownWork(), work);
      // Offline, in a tab that shows the page already.
      await page.select('#example', 'segments.asm');
      await page.setOfflineMode(true);
      await page.goto(link);
      await page.waitForFunction(() => document.querySelectorAll('#file-tabs [role="tab"]').length === 2);
      assert.deepEqual(await shownWork(), work);
      await page.setOfflineMode(false);
      assert.equal(await page.evaluate(() => location.hash), '', 'the fragment stays in the address bar');
      await assemble();
      assert.equal(await paneText('obj'), objectHere);
      // A link that carries a board wiring keeps it in the next link.
      const wiring = { parts: [{ type: 'leds', id: 'leds1', port: 'P1' }] };
      const made = `${server.url}#work=${deflateRawSync(JSON.stringify({ ...packed, wiring })).toString('base64url')}`;
      await page.goto('about:blank');
      await page.goto(made, { waitUntil: 'load' });
      await page.waitForSelector('body[data-ready="true"]');
      await page.click('#share');
      await page.waitForFunction(() => document.getElementById('share-link').value !== '');
      const again = await page.$eval('#share-link', (e) => e.value);
      assert.deepEqual(JSON.parse(inflateRawSync(Buffer.from(again.split('#work=')[1], 'base64url')).toString('utf8')).wiring, wiring);
      page = outer;
    } finally {
      await other.close();
    }
  });

  // Files whose bytes the editor must not change: Latin-1 bytes from 80h up
  // (in a comment, a character constant and a string), a byte-order mark,
  // CRLF, CR and mixed line ends.
  const latin1 = (text) => Buffer.from(text, 'latin1');
  const BYTE_FILES = [
    ['latin1.asm', latin1("; Gr\u00fc\u00dfe, \u00a9 \u0085 \u00ff\n        mov  a,#'\u00e9'\n        db   '\u00c4\u00d6\u00dc',0\n        sjmp $\n")],
    ['bom.asm', latin1('\u00ef\u00bb\u00bf        nop\n        sjmp $\n')],
    ['crlf.asm', latin1('        mov  a,#1\r\nloop:   sjmp loop\r\n        db   1,2\r\n')],
    ['cr.asm', latin1('        nop\r        db   1\r')],
    ['mixed.asm', latin1('        nop\r\n        inc  a\n        db   1\r\n')],
  ];

  test('files of any bytes and line ends assemble in the page exactly as on the command line', async () => {
    for (const [name, bytes] of BYTE_FILES) {
      const oracle = nativeRun({ [name]: bytes }, ['-l', '-o', '-e', '-m']);
      await openPage();
      await loadFiles(oracle.paths);
      if (name === 'latin1.asm') {
        // A control character shows as a mark that names its code.
        const first = await page.$eval('#editor .cm-line', (line) => [...line.childNodes].map((node) => {
          const code = node.classList?.contains('cm-specialChar') && /0x([0-9a-f]+)$/.exec(node.title);
          return code ? String.fromCharCode(parseInt(code[1], 16)) : node.textContent;
        }).join(''));
        assert.equal(first, '; Gr\u00fc\u00dfe, \u00a9 \u0085 \u00ff', 'the editor shows other characters than the bytes');
      }
      await assemble();
      const shown = await panes();
      for (const kind of ['status', 'lst', 'err', 'map', 'obj']) assert.equal(shown[kind], oracle.outputs[kind] ?? null, `${name}: ${kind}`);
      assert.deepEqual(await downloadBytes('download-obj', name.replace('.asm', '.obj')), readFileSync(join(oracle.dir, name.replace('.asm', '.obj'))));
      // A reload keeps the bytes too.
      await page.reload({ waitUntil: 'load' });
      await page.waitForSelector('body[data-ready="true"]');
      await assemble();
      assert.equal(await paneText('lst'), oracle.outputs.lst, `${name}: the listing after a reload`);
    }
  });

  test('an edited file keeps its line ends; a character beyond Latin-1 becomes its UTF-8 bytes, and the page says so', async () => {
    await openPage();
    const crlf = nativeRun({ 'crlf.asm': BYTE_FILES[2][1] }, []);
    await loadFiles(crlf.paths);
    await page.click('#editor .cm-content');
    await page.keyboard.down('Control');
    await page.keyboard.press('End');
    await page.keyboard.up('Control');
    await page.keyboard.type('        inc  a ; \u20ac');
    assert.match(await page.$eval('#byte-note', (e) => e.textContent), /UTF-8 bytes: \u20ac as E2 82 AC\./);
    assert.match(await page.$eval('#file-bytes', (e) => e.textContent), /line ends CRLF/);
    await assemble();
    const edited = Buffer.concat([BYTE_FILES[2][1], latin1('        inc  a ; \u00e2\u0082\u00ac')]);
    const oracle = nativeRun({ 'crlf.asm': edited }, ['-l', '-o', '-e', '-m']);
    const shown = await panes();
    for (const kind of ['status', 'lst', 'obj']) assert.equal(shown[kind], oracle.outputs[kind], kind);
  });

  test('on a phone the editor and Assemble are in sight, the outcome is shown after it, and no pane cuts its text off', async () => {
    const phone = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
    const windows = [['page-1280x800', { width: 1280, height: 800 }], ['page-phone-390x844', phone]];
    for (const [name, viewport] of windows) {
      await openPage();
      await page.setViewport(viewport);
      await page.waitForSelector('body[data-ready="true"]');
      await page.select('#example', 'hello_uart.asm');
      await page.evaluate(() => window.scrollTo(0, 0));
      const inSight = (selector) => page.$eval(selector, (e) => {
        const box = e.getBoundingClientRect();
        return box.top >= 0 && box.bottom <= window.innerHeight && box.left >= 0 && box.right <= window.innerWidth;
      });
      assert.ok(await inSight('#assemble'), `${name}: Assemble is out of sight`);
      assert.ok(await inSight('#run-controls'), `${name}: the place of the run controls is out of sight`);
      assert.ok(await page.$eval('#editor .cm-editor', (e) => e.getBoundingClientRect().top < window.innerHeight / 2), `${name}: the editor starts below the middle`);
      // The options come after the results, not between the editor and them.
      assert.ok(await page.evaluate(() => document.getElementById('options').getBoundingClientRect().top
        > document.getElementById('outputs').getBoundingClientRect().top), `${name}: the options stand before the results`);
      await page.screenshot({ path: join(artifacts, `${name}.png`) });
      await replaceText('        mov  a,#1\n        ljmp nowhere\n');
      await page.evaluate(() => window.scrollTo(0, 0));
      await assemble();
      assert.ok(await inSight('#errors-pane h3'), `${name}: the error table is not brought into sight`);
      assert.ok(await inSight('#assemble'), `${name}: Assemble went out of sight`);
      await page.screenshot({ path: join(artifacts, `${name}-errors.png`) });
      await page.select('#example', 'hello_uart.asm');
      await assemble();
      assert.ok(await inSight('#console-pane h3'), `${name}: the console is not brought into sight`);
      if (viewport.isMobile) {
        // A full-page picture would change the window's height under the
        // editor; the foot of the page instead.
        await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
        await page.screenshot({ path: join(artifacts, `${name}-end.png`) });
      } else {
        await page.screenshot({ path: join(artifacts, `${name}-full.png`), fullPage: true });
      }
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${name}: the page is ${overflow} px wider than the window`);
      // Whatever is wider or taller than its pane scrolls inside it.
      const clipped = await page.evaluate(() => [...document.querySelectorAll('.text-pane .cm-scroller, .table-pane, #editor .cm-scroller')]
        .filter((e) => {
          const style = getComputedStyle(e);
          const wide = e.scrollWidth > e.clientWidth + 1 && !/auto|scroll/.test(style.overflowX);
          const tall = e.scrollHeight > e.clientHeight + 1 && !/auto|scroll/.test(style.overflowY);
          return wide || tall;
        }).map((e) => e.parentElement.id || e.closest('[id]').id));
      assert.deepEqual(clipped, [], `${name}: panes that cut their text off`);
    }
    console.log(`screenshots in ${artifacts}`);
    assert.deepEqual(pageErrors, []);
    assert.deepEqual(farRequests, [], 'the page asked for something outside its folder');
  });
});
