// Builds the page into a folder that works offline: the bundled script
// (CodeMirror and the page's code), the style sheet, the HTML and the
// WebAssembly modules of the assembler and of the simulator, with the
// simulator's worker.
//   node build.mjs <out-dir> <folder holding korvax-web.js and korvax-web.wasm>
import * as esbuild from 'esbuild';
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [outDir, moduleDir] = process.argv.slice(2).map((p) => resolve(p));
if (!outDir || !moduleDir) {
  console.error('usage: node build.mjs <out-dir> <module-dir>');
  process.exit(2);
}
mkdirSync(outDir, { recursive: true });
const bundle = (entry, outfile, format) => esbuild.build({
  entryPoints: [join(here, entry)],
  bundle: true,
  format,
  minify: true,
  target: 'es2020',
  outfile: join(outDir, outfile),
  loader: { '.asm': 'text' },
  logLevel: 'warning',
});
await bundle('src/main.js', 'app.js', 'esm');
// The simulator's worker, a classic script that loads korvax-sim.js.
await bundle('src/sim_worker.js', 'sim_worker.js', 'iife');
for (const name of ['index.html', 'style.css', 'run.css', 'board.css']) copyFileSync(join(here, name), join(outDir, name));
for (const name of ['korvax-web.js', 'korvax-web.wasm', 'korvax-sim.js']) copyFileSync(join(moduleDir, name), join(outDir, name));
