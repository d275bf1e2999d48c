// Starts the real korvax-lsp the way the VS Code extension does (server.js
// turns its settings into the program, its arguments and the
// initializationOptions), over the extension's own JSON-RPC library, and
// checks for each row of settings that the diagnostics of a source are the
// messages korvax itself writes with the option words those settings mean.
//
//   node lsp_client.js EXTENSION_FOLDER KORVAX_LSP KORVAX SCRATCH_FOLDER
'use strict';

const assert = require('assert');
const { spawn, spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { pathToFileURL } = require('url');
const { errorEntries } = require('./error_file');

const [extension, server, korvax, scratch] = process.argv.slice(2).map((arg) => path.resolve(arg));
const { serverLaunch } = require(path.join(extension, 'server.js'));
const rpc = require(path.join(extension, 'node_modules/vscode-jsonrpc/node'));

// wdtrel is a name of the 80C537 only; LOOP is Loop unless case
// sensitive; line 5 has two messages on one statement.
const source = '        org 0\nLoop:   mov wdtrel,a\n        sjmp LOOP\n9lives  equ 5\n9lives  equ 6\n';

const cases = [
  { settings: {}, words: [] },
  { settings: { chip: '80537' }, words: ['-80537'] },
  { settings: { chip: '80537', caseSensitive: true }, words: ['-80537', '-c'] },
  { settings: { chip: '8031', caseSensitive: true }, words: ['-8031', '-c'] },
  { settings: { chip: '80535', caseSensitive: false }, words: ['-80535'] },
  { settings: { chip: '', 'server.args': ['--stdio'] }, words: [] },
];

// The error file's messages of korvax run with `words` in `dir`, as
// "LINE: MESSAGE" sorted.
function korvaxMessages(dir, words) {
  const run = spawnSync(korvax, ['prog.asm', ...words, '-e', '-d', '-qx'], { cwd: dir });
  assert.ok(run.status > 0, `korvax found no error with ${words}`);
  return errorEntries(fs.readFileSync(path.join(dir, 'prog.err'), 'utf8'))
    .map(({ line, message }) => `${line}: ${message}`)
    .sort();
}

// The first diagnostics korvax-lsp publishes for the source, as "LINE: MESSAGE"
// sorted, and the server's exit status after shutdown and exit.
async function serverMessages(dir, settings) {
  const launch = serverLaunch((name, fallback) => (name in settings ? settings[name] : fallback));
  if (!('server.path' in settings)) assert.strictEqual(launch.command, 'korvax-lsp');
  const child = spawn(server, launch.args, { cwd: dir, stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', (status) => resolve(status)));
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(child.stdout),
    new rpc.StreamMessageWriter(child.stdin)
  );
  const uri = pathToFileURL(path.join(dir, 'prog.asm')).href;
  const published = new Promise((resolve) =>
    connection.onNotification('textDocument/publishDiagnostics', (params) => {
      if (params.uri === uri) resolve(params.diagnostics);
    })
  );
  connection.listen();
  await connection.sendRequest('initialize', {
    processId: process.pid,
    rootUri: pathToFileURL(dir).href,
    capabilities: {},
    initializationOptions: launch.initializationOptions,
  });
  await connection.sendNotification('initialized', {});
  await connection.sendNotification('textDocument/didOpen', {
    textDocument: { uri, languageId: 'korvax', version: 1, text: source },
  });
  // The timer does not keep node alive once the diagnostics have come.
  const timeout = new Promise((_, reject) =>
    setTimeout(() => reject(new Error('no diagnostics in 10 s')), 10000).unref()
  );
  const diagnostics = await Promise.race([published, timeout]);
  const answers = await requests(connection, uri);
  await connection.sendRequest('shutdown');
  await connection.sendNotification('exit');
  const status = await exited;
  connection.dispose();
  // The errors only; the server's warnings are not korvax's.
  const errors = diagnostics.filter((d) => d.severity === 1);
  return { messages: errors.map((d) => `${d.range.start.line + 1}: ${d.message}`).sort(), status, answers };
}

// The requests the extension's client makes as the user works, on the
// source: a hover, a rename of the label, and the semantic tokens, whose
// SFR names are those of the chosen chip only.
async function requests(connection, uri) {
  const at = (line, character) => ({ textDocument: { uri }, position: { line, character } });
  const hover = await connection.sendRequest('textDocument/hover', at(2, 14));
  const rename = await connection.sendRequest('textDocument/rename', { ...at(1, 1), newName: 'again' });
  const tokens = await connection.sendRequest('textDocument/semanticTokens/full', { textDocument: { uri } });
  // Decoded: the type of the token at line 2 (0-based 1), column 13 (wdtrel).
  let line = 0;
  let column = 0;
  let wdtrel = 'none';
  for (let i = 0; i < tokens.data.length; i += 5) {
    line += tokens.data[i];
    column = tokens.data[i] === 0 ? column + tokens.data[i + 1] : tokens.data[i + 1];
    if (line === 1 && column === 12) wdtrel = tokens.data[i + 3];
  }
  return {
    hover: hover ? hover.contents.value : '',
    renamed: (rename.changes[uri] || []).length,
    wdtrel,
  };
}

(async () => {
  const seen = new Set();
  for (const [i, { settings, words }] of cases.entries()) {
    const dir = path.join(scratch, `case${i}`);
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'prog.asm'), source);
    const expected = korvaxMessages(dir, words);
    const { messages, status, answers } = await serverMessages(dir, settings);
    // Loop's hover, its rename at its definition and its use, and wdtrel
    // marked as a byte register (token type 4) on the chips that have it.
    const caseSensitive = settings.caseSensitive === true;
    assert.ok(answers.hover.includes(': label, address 0000h') !== caseSensitive, answers.hover);
    assert.strictEqual(answers.renamed, caseSensitive ? 1 : 2, JSON.stringify(settings));
    const hasWdtrel = settings.chip === '80537';
    assert.strictEqual(answers.wdtrel === 4, hasWdtrel, `${JSON.stringify(settings)}: wdtrel token ${answers.wdtrel}`);
    // Each message of korvax's with the server's detail after its category,
    // and beside them only the first definition of a duplicate, which
    // korvax counts without naming its line.
    const matched = expected.map((message) =>
      messages.find((found) => found === message || found.startsWith(`${message}: `))
    );
    assert.ok(!matched.includes(undefined), `${JSON.stringify(settings)}: ${messages} lacks some of ${expected}`);
    const extra = messages.filter((found) => !matched.includes(found));
    assert.deepStrictEqual(extra, ['4: Duplicate Label: 9lives, also defined at prog.asm:5'], JSON.stringify(settings));
    assert.strictEqual(status, 0, `exit status after shutdown, ${JSON.stringify(settings)}`);
    seen.add(JSON.stringify(expected));
  }
  // The rows differ in what korvax says: the chip and the case setting reach it.
  assert.strictEqual(seen.size, 4, 'the settings made no difference');
  console.log(`${cases.length} settings rows: korvax-lsp gave the messages of korvax with their option words`);
})().catch((error) => {
  console.error(error.stack || error);
  process.exit(1);
});
