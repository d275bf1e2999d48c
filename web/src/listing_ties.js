// The ties between listing lines and source lines. A listing line is its
// line number, then for a line that made code or data its address and bytes
// (continuation lines carry the fifth byte on of a data statement), then the
// source text as read. A regular listing numbers the main file's lines by
// their line in that file; an extended listing numbers every line read, the
// included files' lines where their #include reads them, so the include
// structure is replayed over the files to find each number's file and line.
// A tie is kept only where the listing shows the text of that source line.

const NUMBERED = /^ *(\d+)  /;
const CODE = /^([0-9A-F]{4}) ([0-9A-F]+)/;
const CONTINUATION = /^ {13}([0-9A-F]+)\r?$/;
const INCLUDE = /^[ \t]*#include[ \t]+([^ \t\n,;]+)/i;
const MAX_DEPTH = 16;

function parseListing(rows) {
  const entries = new Array(rows.length).fill(null);
  let last = null;
  rows.forEach((row, index) => {
    const numbered = NUMBERED.exec(row);
    if (numbered) {
      const code = CODE.exec(row.slice(numbered[0].length));
      last = { number: Number(numbered[1]), address: code ? parseInt(code[1], 16) : null, bytes: code ? code[2] : '', row: index };
      entries[index] = last;
      return;
    }
    const more = last && CONTINUATION.exec(row);
    if (more) {
      last.bytes += more[1];
      entries[index] = last;
    } else {
      last = null;
    }
  });
  return entries;
}

// Every line the assembler reads, in reading order: [{file, line}], the
// include controls followed into the files they name.
function readingOrder(sources) {
  const byName = new Map(sources.map((s) => [s.name, s.text.split('\n')]));
  const order = [];
  const open = new Set();
  const walk = (name) => {
    const rows = byName.get(name);
    open.add(name);
    const count = rows[rows.length - 1] === '' ? rows.length - 1 : rows.length;
    for (let i = 0; i < count; i++) {
      order.push({ file: name, line: i + 1 });
      const include = INCLUDE.exec(rows[i]);
      if (include && byName.has(include[1]) && !open.has(include[1]) && open.size < MAX_DEPTH) walk(include[1]);
    }
    open.delete(name);
  };
  walk(sources[0].name);
  return order;
}

// lstText: the listing; sources: [{name, text}] (text: the bytes as Latin-1,
// the main file first); extended: whether it is an extended listing.
// Returns {rows: per listing row its {file, line} or null, bySource:
// Map(file -> Map(line -> {address, bytes, row}))}.
export function tieListing(lstText, sources, extended) {
  const rows = lstText.split('\n');
  const entries = parseListing(rows);
  const lineTexts = new Map(sources.map((s) => [s.name, s.text.split('\n')]));
  const order = extended ? readingOrder(sources) : null;
  const main = sources[0].name;
  const tied = new Map();  // entry -> {file, line}
  const bySource = new Map(sources.map((s) => [s.name, new Map()]));
  for (const entry of entries) {
    if (!entry || tied.has(entry)) continue;
    const place = extended ? order[entry.number - 1] : { file: main, line: entry.number };
    const text = place && lineTexts.get(place.file)?.[place.line - 1];
    if (text == null || !rows[entry.row].endsWith(text)) {
      tied.set(entry, null);
      continue;
    }
    tied.set(entry, place);
    const lines = bySource.get(place.file);
    if (!lines.has(place.line)) lines.set(place.line, { address: entry.address, bytes: entry.bytes, row: entry.row });
  }
  return { rows: entries.map((entry) => (entry ? tied.get(entry) : null)), bySource };
}
