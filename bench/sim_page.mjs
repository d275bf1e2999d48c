// The simulator's speed in the playground page, in headless Chromium: the
// program is opened through the page's Open files control and run with
// Run at "As fast as possible" in the page's worker (slices, history,
// breakpoint checks and the reports to the page included). Each run gives
// the instructions per second over SECONDS of wall time after a half-second
// start, from the counts the page shows, the page's own speed figure and the
// frames a second in which the page redrew the board and the figures; the
// median against the target of 20 million. The board keeps the first
// example's wiring, eight LEDs on P1, where the program toggles P1.0.
//   node bench/sim_page.mjs SITE_DIR PROGRAM.asm [SECONDS [RUNS]]   (default 3 and 3)
// bench/sim_speed.sh calls this with bench/sim_speed.asm.
import { resolve } from 'node:path';

import { findChromium, launchChromium, loadPuppeteer, openReady, serveFolder } from '../tests/web/browser.mjs';

const TARGET = 20e6;
const [site, program, secondsText = '3', runsText = '3'] = process.argv.slice(2);
if (!site || !program) {
  console.error('usage: node bench/sim_page.mjs SITE_DIR PROGRAM.asm [SECONDS [RUNS]]');
  process.exit(2);
}
const seconds = Number(secondsText);
const runs = Number(runsText);
const puppeteer = loadPuppeteer();
const chromium = findChromium();
if (!puppeteer || !chromium) {
  console.error('needs puppeteer-core (npm ci in web/) and Debian chromium');
  process.exit(1);
}

const server = await serveFolder(resolve(site));
const browser = await launchChromium(puppeteer, chromium);
const wait = (ms) => new Promise((done) => setTimeout(done, ms));
try {
  const page = await browser.newPage();
  await openReady(page, server.url);
  await (await page.$('#open-files')).uploadFile(resolve(program));
  await page.select('#run-speed-choice', '0');
  const counts = () => page.evaluate(() => ({
    time: performance.now(),
    instructions: Number(document.getElementById('run-instructions').textContent.replace(/,/g, '')),
    shown: Number(document.getElementById('run-speed').dataset.rate ?? 0),
    frames: Number(document.getElementById('run').dataset.frames ?? 0),
  }));
  const results = [];
  for (let run = 1; run <= runs; ++run) {
    await page.click('#run-reset');
    await page.waitForFunction(() => document.getElementById('run').dataset.reason === 'reset');
    await page.click('#run-go');
    await wait(500);
    const start = await counts();
    await wait(seconds * 1000);
    const end = await counts();
    await page.click('#run-pause');
    await page.waitForFunction(() => document.getElementById('run').dataset.reason === 'pause');
    const rate = ((end.instructions - start.instructions) * 1000) / (end.time - start.time);
    const fps = ((end.frames - start.frames) * 1000) / (end.time - start.time);
    console.log(`run ${run}: ${end.instructions - start.instructions} instructions in ${((end.time - start.time) / 1000).toFixed(3)} s: ` +
                `${(rate / 1e6).toFixed(1)} million instructions/s (the page showed ${(end.shown / 1e6).toFixed(1)} million), ` +
                `${fps.toFixed(0)} frames/s of the board and figures`);
    results.push(rate);
  }
  results.sort((a, b) => a - b);
  const median = results[Math.floor(results.length / 2)];
  console.log(`median: ${(median / 1e6).toFixed(1)} million instructions/s in the page, ${(median / TARGET).toFixed(2)} of the target of 20 million ` +
              `(${(await browser.version())})`);
} finally {
  await browser.close();
  await server.close();
}
