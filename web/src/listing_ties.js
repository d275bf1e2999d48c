// The ties between listing lines and source lines. A listing line is its
// line number, then for a line that made code or data its address and bytes
// (continuation lines carry the fifth byte on of a data statement), then the
// source text as read. A regular listing numbers the main file's lines by
// their line in that file; an extended listing numbers every line read, the
// included files' lines where their #include reads them, so the include
// structure is replayed over the files to find each number's file and line.
// A tie is kept only where the listing shows the text of that source line.

const INCLUDE = /^[ \t]*#include[ \t]+([^ \t\n,;]+)/i;
const MAX_DEPTH = 16;

// Read by columns, which the listing's formats fix: the line number right-
// aligned in six, two blanks, then either blanks or the address (four hex
// digits), a blank and the bytes; a continuation line is 13 blanks and bytes.
const SPACE = 32;
const isDigit = (c) => c >= 48 && c <= 57;
const isHex = (c) => isDigit(c) || (c >= 65 && c <= 70);

function hexRun(row, from) {
  let to = from;
  while (to < row.length && isHex(row.charCodeAt(to))) to++;
  return to;
}

function lineNumberOf(row) {
  if (row.length < 8 || row.charCodeAt(6) !== SPACE || row.charCodeAt(7) !== SPACE || !isDigit(row.charCodeAt(5))) return 0;
  let number = 0;
  for (let i = 0; i < 6; i++) {
    const c = row.charCodeAt(i);
    if (isDigit(c)) number = number * 10 + (c - 48);
    else if (c !== SPACE || number > 0) return 0;
  }
  return number;
}

function parseListing(rows) {
  const entries = new Array(rows.length).fill(null);
  let last = null;
  for (let index = 0; index < rows.length; index++) {
    const row = rows[index];
    const number = lineNumberOf(row);
    if (number > 0) {
      const code = hexRun(row, 8) === 12 && row.charCodeAt(12) === SPACE;
      const end = code ? hexRun(row, 13) : 13;
      last = {
        number, address: code ? parseInt(row.slice(8, 12), 16) : null, bytes: code ? row.slice(13, end) : '', row: index,
      };
      entries[index] = last;
    } else if (last && row.startsWith('             ') && hexRun(row, 13) > 13 && /^\r?$/.test(row.slice(hexRun(row, 13)))) {
      last.bytes += row.slice(13, hexRun(row, 13));
      entries[index] = last;
    } else {
      last = null;
    }
  }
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

function tie(rows, entries, sources, extended) {
  const lineTexts = new Map(sources.map((s) => [s.name, s.text.split('\n')]));
  const order = extended ? readingOrder(sources) : null;
  const main = sources[0].name;
  const bySource = new Map(sources.map((s) => [s.name, []]));
  const places = new Array(rows.length).fill(null);  // at an entry's first row: its place
  let missed = 0;
  entries.forEach((entry, index) => {
    if (!entry || entry.row !== index) return;
    const place = extended ? order[entry.number - 1] : { file: main, line: entry.number };
    const text = place && lineTexts.get(place.file)?.[place.line - 1];
    if (text == null || !rows[index].endsWith(text)) {
      missed++;
      return;
    }
    places[index] = place;
    const lines = bySource.get(place.file);
    lines[place.line] ??= { address: entry.address, bytes: entry.bytes, row: index };
  });
  return { rows: entries.map((entry) => (entry ? places[entry.row] : null)), bySource, missed };
}

// lstText: the listing; sources: [{name, text}] (text: the bytes as Latin-1,
// the main file first); extended: whether an extended listing was asked for
// (a #list control in the source makes it a regular one: when rows do not
// show the lines of the replayed reading, the rows are read as a regular
// listing's too, and the reading that misses fewer is taken). Returns {rows: per listing row its {file, line} or null,
// bySource: Map(file -> array: at each line number its {address, bytes,
// row})}.
export function tieListing(lstText, sources, extended) {
  const rows = lstText.split('\n');
  const entries = parseListing(rows);
  let ties = tie(rows, entries, sources, extended);
  if (extended && ties.missed > 0) {
    const regular = tie(rows, entries, sources, false);
    if (regular.missed < ties.missed) ties = regular;
  }
  return { rows: ties.rows, bySource: ties.bySource };
}
