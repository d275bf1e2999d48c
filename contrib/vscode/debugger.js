// How the extension starts korvax-dap and completes a launch configuration,
// from its settings alone (no VS Code API here, so that the test suite starts
// the real adapter the same way).
'use strict';

// The adapter program: korvax.debugger.path, korvax-dap on PATH by default.
function adapterLaunch(setting) {
  return {
    command: setting('debugger.path', 'korvax-dap') || 'korvax-dap',
    args: setting('debugger.args', []),
  };
}

// F5 without a launch.json debugs the file in the editor; the chip and case
// settings of the language server hold unless the configuration names its own.
function completeConfiguration(configuration, setting, activeFile) {
  const completed = { ...configuration };
  if (!completed.type && !completed.request && !completed.name) {
    Object.assign(completed, { type: 'korvax', request: 'launch', name: 'Debug the 8051 program' });
  }
  if (!completed.program && activeFile) completed.program = activeFile;
  const chip = setting('chip', '');
  if (chip && completed.chip === undefined && completed.korvaxOptions === undefined) completed.chip = chip;
  if (completed.caseSensitive === undefined && setting('caseSensitive', false) === true) completed.caseSensitive = true;
  return completed;
}

module.exports = { adapterLaunch, completeConfiguration };
