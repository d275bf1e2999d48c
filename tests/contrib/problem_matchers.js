// Runs the problem matchers of the VS Code extension over every golden error
// file the way VS Code runs them over a task's output, line by line, and
// checks that they give each message of the file with its file and line.
//
//   node problem_matchers.js EXTENSION_FOLDER GOLDEN_FOLDER
'use strict';

const assert = require('assert');
const fs = require('fs');
const path = require('path');
const { errorEntries } = require('./error_file');
const { problems } = require('./problem_matcher');

const [extension, golden] = process.argv.slice(2);

// The matchers package.json contributes; tasks.json, for projects without the
// extension, must carry the same ones.
const contributed = JSON.parse(fs.readFileSync(path.join(extension, 'package.json'), 'utf8')).contributes
  .problemMatchers;
const tasks = JSON.parse(fs.readFileSync(path.join(extension, 'tasks.json'), 'utf8').replace(/^\s*\/\/.*$/gm, ''));
const strip = ({ name, ...matcher }) => matcher;
assert.deepStrictEqual(tasks.tasks[0].problemMatcher, contributed.map(strip), 'tasks.json and package.json differ');

const files = [];
for (const fixture of fs.readdirSync(golden, { withFileTypes: true }).filter((entry) => entry.isDirectory()))
  for (const name of fs.readdirSync(path.join(golden, fixture.name)))
    if (/^expected.*\.err$/.test(name)) files.push(path.join(golden, fixture.name, name));
assert.ok(files.length > 0, 'no error files found');

let messages = 0;
for (const file of files.sort()) {
  const text = fs.readFileSync(file, 'utf8');
  const lines = text.split('\n').filter((line, i, all) => i < all.length - 1 || line);
  const found = contributed.flatMap((matcher) => problems(matcher, lines)).sort();
  const expected = errorEntries(text).map(({ file, line, message }) => `${file}:${line}: ${message}`).sort();
  assert.deepStrictEqual(found, expected, file);
  messages += expected.length;
}

// The cases that matter, spelled out: an included file's entry and a second
// message of one statement.
const all = files.flatMap((file) =>
  contributed.flatMap((matcher) => problems(matcher, fs.readFileSync(file, 'utf8').split('\n')))
);
for (const problem of ['part.inc:2: Operand Expected', 'source.asm:3: Illegal Label', 'level3.inc:3: Illegal Operand'])
  assert.ok(all.includes(problem), problem);

console.log(`${files.length} error files, ${messages} messages: every one found with its file and line`);
