// korvax's error file read by its fields: a count line, an empty line, then
// per faulty statement "FILE \t LINE \t LINE MESSAGE", and the further
// messages of that statement on lines of their own. Gives one entry a
// message: { file, line, message }, line counted in the file that holds it.
'use strict';

function errorEntries(text) {
  const lines = text.split('\n').filter((line, i, all) => i < all.length - 1 || line);
  const entries = [];
  let head;
  for (const line of lines.slice(2)) {
    const cut = line.indexOf(' \t');
    if (cut < 0) {
      entries.push({ ...head, message: line });
      continue;
    }
    const [own, , ...message] = line.slice(cut + 2).trim().split(/\s+/);
    head = { file: line.slice(0, cut), line: Number(own) };
    entries.push({ ...head, message: message.join(' ') });
  }
  return entries;
}

module.exports = { errorEntries };
