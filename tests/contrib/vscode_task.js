// Runs the build task of contrib/vscode/tasks.json as VS Code runs it: its
// ${...} variables replaced for the file in the editor, the command given to
// the task's shell in the task's folder, and the problem matchers over the
// output. Two projects: a lone file with dots in its name, and a
// korvax.options project whose main file, in a subfolder, has dots too and
// needs the project's chip option; the task is started from another file.
//
//   node vscode_task.js EXTENSION_FOLDER KORVAX_FOLDER SCRATCH_FOLDER
'use strict';

const assert = require('assert');
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { problems } = require('./problem_matcher');

const [extension, korvaxFolder, scratch] = process.argv.slice(2).map((arg) => path.resolve(arg));
const task = JSON.parse(fs.readFileSync(path.join(extension, 'tasks.json'), 'utf8').replace(/^\s*\/\/.*$/gm, ''))
  .tasks[0];

function write(folder, files) {
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(folder, name)), { recursive: true });
    fs.writeFileSync(path.join(folder, name), text);
  }
}

// The problems of running the task on `file` in the workspace `workspace`,
// each "ABSOLUTE FILE:LINE: MESSAGE", and the task's exit status.
function runTask(workspace, file) {
  const variables = {
    file,
    fileDirname: path.dirname(file),
    fileBasename: path.basename(file),
    workspaceFolder: workspace,
  };
  const expand = (text) => text.replace(/\$\{(\w+)\}/g, (_, name) => variables[name]);
  const shell = task.options.shell;
  const run = spawnSync(shell.executable, [...shell.args, expand(task.command)], {
    cwd: expand(task.options.cwd),
    env: { ...process.env, PATH: `${korvaxFolder}:${process.env.PATH}` },
    encoding: 'utf8',
  });
  const lines = run.stdout.split('\n');
  const found = task.problemMatcher.flatMap((matcher) => {
    const [kind, base] = matcher.fileLocation;
    assert.strictEqual(kind, 'autoDetect');
    return problems(matcher, lines).map((problem) =>
      problem.startsWith('/') ? problem : path.join(expand(base), problem)
    );
  });
  return { found: found.sort(), status: run.status, output: run.stdout + run.stderr };
}

const lone = path.join(scratch, 'lone');
write(lone, { 'blink.v1.asm': '        nop\n        mov a\n', 'blink.v1.err': 'stale\n' });
let result = runTask(lone, path.join(lone, 'blink.v1.asm'));
assert.deepStrictEqual(result.found, [`${lone}/blink.v1.asm:2: Operand Expected`], result.output);
assert.strictEqual(result.status, 1);
assert.ok(fs.existsSync(path.join(lone, 'blink.err')), 'no blink.err');

const project = path.join(scratch, 'project');
write(project, {
  'korvax.options': '-80537 ; the board\nsrc/fw.v2.asm\n',
  'src/fw.v2.asm': '        mov a,wdtrel\n#include part.inc\n        mov\n',
  'src/part.inc': '        nop\n        add a,@r2\n',
  'src/other.asm': 'x:      nop\n',
});
result = runTask(project, path.join(project, 'src/other.asm'));
assert.deepStrictEqual(
  result.found,
  [`${project}/src/fw.v2.asm:3: Operand Expected`, `${project}/src/part.inc:2: Illegal Operand`],
  result.output
);
assert.strictEqual(result.status, 2);
console.log('the build task assembled the main file and found its errors');
