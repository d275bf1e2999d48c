// A VS Code problem matcher run over a task's output the way VS Code runs it,
// line by line: gives each problem as "FILE:LINE: MESSAGE".
'use strict';

const field = (match, index) => (index === undefined ? undefined : match[index]);

// One matcher over all lines: a single pattern gives a problem per matching
// line; a pattern list must match line after line, its last pattern looping
// over as many lines as it matches, each one a problem.
function problems(matcher, lines) {
  const patterns = Array.isArray(matcher.pattern) ? matcher.pattern : [matcher.pattern];
  const found = [];
  for (let i = 0; i < lines.length; ++i) {
    let data = {};
    let at = i;
    let complete = true;
    for (const [k, pattern] of patterns.entries()) {
      const take = (match) => {
        for (const key of ['file', 'line', 'message']) data[key] = field(match, pattern[key]) ?? data[key];
      };
      if (pattern.loop) {
        let match;
        while (at < lines.length && (match = new RegExp(pattern.regexp).exec(lines[at]))) {
          take(match);
          found.push({ ...data });
          ++at;
        }
        complete = false;
        break;
      }
      const match = at < lines.length ? new RegExp(pattern.regexp).exec(lines[at]) : null;
      if (!match) {
        complete = false;
        break;
      }
      take(match);
      if (k + 1 < patterns.length) ++at;
    }
    if (complete) found.push(data);
  }
  return found.map(({ file, line, message }) => `${file}:${Number(line)}: ${message}`);
}

module.exports = { problems };
