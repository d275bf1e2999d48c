// The korvax extension's code: the korvax-lsp client for korvax sources, the
// korvax-dap debugger, and the "korvax: assemble" build task with the problem
// matchers that read korvax's error file. Syntax, brackets and comments come from the grammar
// and the language configuration alone.
'use strict';

const fs = require('fs');
const path = require('path');
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');
const { SECTIONS, serverLaunch } = require('./server');
const { adapterLaunch, completeConfiguration } = require('./debugger');

let client;

// The task is the one of tasks.json beside this file (the copy for projects
// without the extension), with the problem matchers that package.json names.
function assembleTask(definition = { type: 'korvax' }, scope = vscode.TaskScope.Workspace) {
  const text = fs.readFileSync(path.join(__dirname, 'tasks.json'), 'utf8');
  const template = JSON.parse(text.replace(/^\s*\/\/.*$/gm, '')).tasks[0];
  const task = new vscode.Task(
    definition,
    scope,
    'assemble',
    'korvax',
    new vscode.ShellExecution(template.command, {
      cwd: template.options.cwd,
      executable: template.options.shell.executable,
      shellArgs: template.options.shell.args,
    }),
    ['$korvax', '$korvax-further']
  );
  task.group = vscode.TaskGroup.Build;
  task.presentationOptions = { reveal: vscode.TaskRevealKind.Silent, clear: true };
  return task;
}

// The server is a program on this machine, speaking over its standard input
// and output; korvax.server.path names it, korvax-lsp on PATH by default.
function startClient(context) {
  const settings = vscode.workspace.getConfiguration('korvax');
  if (!settings.get('server.enabled', true)) return;
  const launch = serverLaunch((name, fallback) => settings.get(name, fallback));
  const server = { command: launch.command, args: launch.args };
  client = new LanguageClient(
    'korvax',
    'korvax-lsp',
    { run: server, debug: server },
    {
      documentSelector: [
        { scheme: 'file', language: 'korvax' },
        { scheme: 'untitled', language: 'korvax' },
      ],
      initializationOptions: launch.initializationOptions,
    }
  );
  client.start().catch((error) => {
    vscode.window.showWarningMessage(
      `korvax-lsp could not be started (${error.message}); set korvax.server.path, or korvax.server.enabled to false.`
    );
  });
  context.subscriptions.push(client);
}

// korvax-dap is a program on this machine too; a configuration that names
// no program debugs the korvax file in the editor.
function registerDebugger(context) {
  const setting = (name, fallback) => vscode.workspace.getConfiguration('korvax').get(name, fallback);
  context.subscriptions.push(
    vscode.debug.registerDebugAdapterDescriptorFactory('korvax', {
      createDebugAdapterDescriptor: () => {
        const launch = adapterLaunch(setting);
        return new vscode.DebugAdapterExecutable(launch.command, launch.args);
      },
    }),
    vscode.debug.registerDebugConfigurationProvider('korvax', {
      resolveDebugConfiguration: (folder, configuration) => {
        const editor = vscode.window.activeTextEditor;
        const active = editor && editor.document.languageId === 'korvax' ? editor.document.fileName : undefined;
        const completed = completeConfiguration(configuration, setting, active);
        if (!completed.program) {
          vscode.window.showErrorMessage('Open a korvax source or name "program" in launch.json to debug it.');
          return undefined;
        }
        return completed;
      },
    })
  );
}

function activate(context) {
  registerDebugger(context);
  context.subscriptions.push(
    vscode.tasks.registerTaskProvider('korvax', {
      provideTasks: () => [assembleTask()],
      resolveTask: (task) => assembleTask(task.definition, task.scope),
    })
  );
  startClient(context);
  // A changed server, chip or case setting takes effect with a new client.
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration(async (event) => {
      if (!SECTIONS.some((section) => event.affectsConfiguration(section))) return;
      if (client) await client.stop().catch(() => undefined);
      client = undefined;
      startClient(context);
    })
  );
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
