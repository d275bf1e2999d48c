// What the page's browser tests share: the skip rule, the static server of
// the README for the built page, Debian's Chromium driven by puppeteer-core,
// and the golden fixtures.
import { createRequire } from 'node:module';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import assert from 'node:assert/strict';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const repository = resolve(here, '../..');
export const fixturesRoot = join(repository, 'tests/golden');

// A missing tool skips the test visibly (exit status 77, which CTest shows as
// skipped), except under CI=true, where it is a failure.
export function requireOrSkip(ok, what) {
  if (ok) return;
  const ci = process.env.CI === 'true';
  console.log(`${ci ? 'FAILED' : 'SKIPPED'}: ${what}`);
  process.exit(ci ? 1 : 77);
}

export function loadPuppeteer() {
  try {
    return createRequire(join(repository, 'web/package.json'))('puppeteer-core');
  } catch {
    return null;
  }
}

export function findChromium() {
  const candidates = [process.env.KORVAX_CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser'];
  return candidates.find((path) => path && existsSync(path)) ?? null;
}

// Serves `root` with the README's command, `python3 -m http.server`, run
// in that folder on 127.0.0.1 at a free port; resolves to {url, close}.
export function serveFolder(root) {
  const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '0'], {
    cwd: root, env: { ...process.env, PYTHONUNBUFFERED: '1' }, stdio: ['ignore', 'pipe', 'pipe'],
  });
  return new Promise((done, fail) => {
    let said = '';
    server.on('error', fail);
    server.on('exit', (status) => fail(new Error(`python3 -m http.server ended with status ${status}: ${said}`)));
    server.stdout.on('data', (chunk) => {
      said += chunk;
      const port = /port (\d+)/.exec(said)?.[1];
      if (!port) return;
      server.stdout.removeAllListeners('data');
      server.removeAllListeners('exit');
      server.stdout.resume();
      server.stderr.resume();
      done({
        url: `http://127.0.0.1:${port}/`,
        close: () => new Promise((closed) => { server.once('exit', closed); server.kill(); }),
      });
    });
  });
}

export async function launchChromium(puppeteer, executablePath) {
  const args = [
    '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
    `--user-data-dir=${mkdtempSync(join(tmpdir(), 'korvax-chromium-'))}`,
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, headless: false, args, defaultViewport: { width: 1280, height: 800 } });
}

// Gathers into `errors` what `page` throws or logs as an error.
export function collectPageErrors(page, errors) {
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  return page;
}

// Loads `url` into `page` and waits for the page to say it is ready.
export async function openReady(page, url) {
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector('body[data-ready="true"]');
}

// A fixture's command line: its plain `args`, or `args.<caseName>` of a
// folder with several; its files and the expectations of that command line.
export function readFixture(name, caseName = '') {
  const dir = join(fixturesRoot, name);
  const suffix = caseName ? `.${caseName}` : '';
  const args = readFileSync(join(dir, `args${suffix}`), 'utf8').split('\n')[0].trim().split(/\s+/);
  const own = (entry) => !/^(expected|args|stdin)(\.|$)/.test(entry) && entry !== 'sources';
  const files = readdirSync(dir).filter(own).map((entry) => join(dir, entry));
  if (existsSync(join(dir, 'sources'))) {
    for (const line of readFileSync(join(dir, 'sources'), 'utf8').split('\n')) if (line.trim()) files.push(join(repository, line.trim()));
  }
  const expected = {};
  const prefix = `expected${suffix}.`;
  for (const entry of readdirSync(dir)) {
    const kind = entry.startsWith(prefix) ? entry.slice(prefix.length) : '';
    if (kind && !kind.includes('.')) expected[kind] = readFileSync(join(dir, entry), 'utf8');
  }
  return { name: caseName ? `${name} (args.${caseName})` : name, dir, main: args[0], options: args.slice(1), files, expected };
}

// The timing figures change from run to run; the golden files hold a mask.
export function maskTimings(text) {
  return text.replace(/(time : ) *[0-9]+\.[0-9]+( seconds)/g, '$1  #.###$2');
}

// Clicks the button `buttonId` with Chromium writing downloads into a fresh
// folder (of the page's browser `context` when it has its own); resolves to
// the bytes of the file `name` it wrote.
export async function downloadFile(page, buttonId, name, context = null) {
  const dir = mkdtempSync(join(tmpdir(), 'korvax-download-'));
  if (context) {
    await context.setDownloadBehavior({ policy: 'allow', downloadPath: dir });
  } else {
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
  }
  await page.click(`#${buttonId}`);
  const file = join(dir, name);
  for (let i = 0; i < 100 && !(existsSync(file) && !readdirSync(dir).some((f) => f.endsWith('.crdownload'))); i++) {
    await new Promise((wait) => setTimeout(wait, 50));
  }
  assert.ok(existsSync(file), `no download named ${name} (the folder holds ${readdirSync(dir).join(', ') || 'nothing'})`);
  return readFileSync(file);
}
