// The page's speed on a medium source: from the click on Assemble to the
// panes filled and painted, in headless Chromium, against the same assembly
// by the native korvax and by korvax.js under node (medians of RUNS runs).
//   node bench/web_page.mjs SITE_DIR NATIVE_KORVAX KORVAX_JS SOURCE [RUNS]
// bench/web_page.sh builds everything and calls this.
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join, resolve } from 'node:path';

import { findChromium, launchChromium, loadPuppeteer, openReady, serveFolder } from '../tests/web/browser.mjs';

const [site, native, korvaxJs, source, runsText] = process.argv.slice(2);
if (!source) {
  console.error('usage: node bench/web_page.mjs SITE_DIR NATIVE_KORVAX KORVAX_JS SOURCE [RUNS]');
  process.exit(2);
}
const runs = Number(runsText ?? 11);
const options = ['-l', '-o', '-e', '-m'];  // the page's default command line
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// One command-line assembly, timed from start to exit, in a scratch folder.
function timeCommand(command, args) {
  const dir = mkdtempSync(join(tmpdir(), 'korvax-bench-'));
  copyFileSync(source, join(dir, basename(source)));
  const start = process.hrtime.bigint();
  const run = spawnSync(command, [...args, basename(source), ...options], { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (run.status !== 0) throw new Error(`${command} failed with status ${run.status}`);
  return { ms, obj: readFileSync(join(dir, basename(source).replace(/\.asm$/, '.obj')), 'latin1') };
}

const puppeteer = loadPuppeteer();
const chromium = findChromium();
if (!puppeteer || !chromium) {
  console.error('needs puppeteer-core (npm ci in web/) and Debian chromium');
  process.exit(1);
}
const server = await serveFolder(resolve(site));
const browser = await launchChromium(puppeteer, chromium);
await browser.defaultBrowserContext().overridePermissions(server.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
const page = await browser.newPage();
await openReady(page, server.url);
await (await page.$('#open-files')).uploadFile(resolve(source));
await page.waitForFunction((name) => document.querySelector('#file-tabs [aria-selected="true"]')?.dataset.file === name, {}, basename(source));

// In the page: click, wait for the run's end, then for the next paint.
const clickToPanes = () => page.evaluate(() => new Promise((done) => {
  const before = Number(document.body.dataset.runs ?? '0');
  const start = performance.now();
  const watch = new MutationObserver(() => {
    if (Number(document.body.dataset.runs) <= before) return;
    watch.disconnect();
    requestAnimationFrame(() => setTimeout(() => done(performance.now() - start), 0));
  });
  watch.observe(document.body, { attributes: true, attributeFilter: ['data-runs'] });
  document.getElementById('assemble').click();
}));

const pageTimes = [];
await clickToPanes();  // the first run also compiles the module
for (let i = 0; i < runs; i++) pageTimes.push(await clickToPanes());
// The object file and the listing as the panes' copy buttons give them.
const copied = async (kind) => {
  await page.click(`button.copy[data-pane="${kind}"]`);
  await page.waitForFunction(() => /^Copied/.test(document.getElementById('results-note').textContent));
  const text = await page.evaluate(() => navigator.clipboard.readText());
  await page.$eval('#results-note', (note) => { note.textContent = ''; });
  return text;
};
const shown = {
  status: await page.$eval('#status', (e) => e.dataset.exit),
  obj: await copied('obj'),
  listingLines: (await copied('lst')).split('\n').length,
};
await browser.close();
await server.close();

const nativeRuns = [];
const nodeRuns = [];
for (let i = 0; i < runs; i++) {
  nativeRuns.push(timeCommand(native, []));
  nodeRuns.push(timeCommand(process.execPath, ['--no-experimental-fetch', resolve(korvaxJs)]));
}
if (shown.status !== '0' || shown.obj !== nativeRuns[0].obj || nodeRuns[0].obj !== nativeRuns[0].obj) {
  console.error('the page, korvax.js and korvax do not give the same object file');
  process.exit(1);
}

const lines = readFileSync(source, 'utf8').split('\n').length - 1;
const page_ms = median(pageTimes);
const native_ms = median(nativeRuns.map((r) => r.ms));
const node_ms = median(nodeRuns.map((r) => r.ms));
console.log(`${basename(source)}: ${lines} lines, -l -o -e -m, medians of ${runs} runs; same object file from all three`);
console.log(`page, click to panes filled : ${page_ms.toFixed(1)} ms (listing pane ${shown.listingLines} lines)`);
console.log(`korvax.js under node        : ${node_ms.toFixed(1)} ms (process start to exit)`);
console.log(`korvax native               : ${native_ms.toFixed(1)} ms`);
console.log(`page / native               : ${(page_ms / native_ms).toFixed(2)}`);
console.log(`node / native               : ${(node_ms / native_ms).toFixed(2)}`);
