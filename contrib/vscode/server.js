// How the extension starts korvax-lsp, from its settings alone (no VS Code
// API here, so that the test suite starts the real server the same way).
'use strict';

// The settings that shape the server; a change of any of them restarts it.
const SECTIONS = ['korvax.server', 'korvax.chip', 'korvax.caseSensitive'];

// `setting(name, fallback)` reads korvax.NAME. The program and its arguments,
// and the initializationOptions korvax-lsp reads: the chip as the -8032 ...
// options name it (left out when empty, so that the project file's or
// korvax's default holds) and the case mode of labels (-c).
function serverLaunch(setting) {
  const initializationOptions = { caseSensitive: setting('caseSensitive', false) === true };
  const chip = setting('chip', '');
  if (chip) initializationOptions.chip = chip;
  return {
    command: setting('server.path', 'korvax-lsp') || 'korvax-lsp',
    args: setting('server.args', []),
    initializationOptions,
  };
}

module.exports = { SECTIONS, serverLaunch };
