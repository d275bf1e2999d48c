// Runs korvax, compiled to WebAssembly, on files held in memory. The program
// keeps its state in globals, so every assembly gets a fresh instance of the
// module, made ahead while the page is idle; only the compiled code is
// shared between runs.

import { bytesToText } from './file_bytes.js';

let compiled = null;  // Promise of the WebAssembly.Module

// Compiled from the bytes rather than streamed, so that any static server
// serves the page, whatever type it gives .wasm files.
function compileOnce(wasmUrl) {
  if (!compiled) {
    compiled = fetch(wasmUrl)
      .then((response) => {
        if (!response.ok) throw new Error(`cannot load ${wasmUrl}: ${response.status}`);
        return response.arrayBuffer();
      })
      .then((bytes) => WebAssembly.compile(bytes));
    compiled.catch(() => { compiled = null; });
  }
  return compiled;
}

const OUTPUTS = ['lst', 'obj', 'err', 'map', 'rep'];
const whenIdle = globalThis.requestIdleCallback ?? ((work) => setTimeout(work, 0));

let spare = null;  // Promise of a fresh instance, not yet run

// A fresh instance of the module, its console output gathered apart.
function prepare(createModule, wasmUrl) {
  const consoleBytes = [];
  const made = compileOnce(wasmUrl).then((wasm) => createModule({
    noInitialRun: true,
    stdin: () => null,  // no terminal: the key prompt never waits
    stdout: (byte) => { consoleBytes.push(byte & 0xff); },
    stderr: (byte) => { consoleBytes.push(byte & 0xff); },
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance));
      return {};
    },
  })).then((module) => ({ module, consoleBytes }));
  made.catch(() => { if (spare === made) spare = null; });
  return made;
}

// Makes the instance of the next run while the page is idle.
export function prepareAhead(createModule, wasmUrl) {
  whenIdle(() => { spare ??= prepare(createModule, wasmUrl); });
}

// files: [{name, bytes}], the first is the main source; args: option words.
// Resolves to {status, console, outputs, names, bytes}: for each of lst,
// obj, err, map and rep the file's text (its bytes as Latin-1, as the
// sources are read), its name and its bytes, or null when the run made none.
export async function assemble(createModule, wasmUrl, files, args) {
  const next = spare ?? prepare(createModule, wasmUrl);
  spare = null;
  const { module, consoleBytes } = await next;
  prepareAhead(createModule, wasmUrl);
  const { FS } = module;
  FS.mkdir('/work');
  FS.chdir('/work');
  for (const file of files) FS.writeFile(file.name, file.bytes);

  let status;
  try {
    status = module.callMain([files[0].name, ...args]);
  } catch (e) {
    if (e && typeof e.status === 'number') status = e.status;
    else throw e;
  }

  // Each output is the one file the run made with its extension (the
  // program names them after the source).
  const given = new Set(files.map((f) => f.name));
  const made = FS.readdir('.').filter((name) => !given.has(name) && exists(FS, name));
  const outputs = {};
  const names = {};
  const bytes = {};
  for (const extension of OUTPUTS) {
    const name = made.find((n) => n.toLowerCase().endsWith(`.${extension}`));
    bytes[extension] = name ? FS.readFile(name) : null;
    outputs[extension] = name ? bytesToText(bytes[extension]) : null;
    names[extension] = name ?? null;
  }
  return { status, console: bytesToText(new Uint8Array(consoleBytes)), outputs, names, bytes };
}

function exists(FS, name) {
  try {
    return FS.isFile(FS.stat(name).mode);
  } catch {
    return false;
  }
}
