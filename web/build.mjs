// Builds the page into a folder that works offline: the bundled script
// (CodeMirror and the page's code), the style sheet, the HTML and the
// WebAssembly module of the assembler.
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
await esbuild.build({
  entryPoints: [join(here, 'src/main.js')],
  bundle: true,
  format: 'esm',
  minify: true,
  target: 'es2020',
  outfile: join(outDir, 'app.js'),
  loader: { '.asm': 'text' },
  logLevel: 'warning',
});
for (const name of ['index.html', 'style.css', 'board.css']) copyFileSync(join(here, name), join(outDir, name));
for (const name of ['korvax-web.js', 'korvax-web.wasm']) copyFileSync(join(moduleDir, name), join(outDir, name));
