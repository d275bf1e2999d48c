// The page's ties between listing rows and source lines, over the listings
// of every golden fixture: each tie must stand on a row that shows the text
// of its source line, agree with the map file's address for that line and
// with the object file's bytes at that address; every line of the map that
// the listing shows must be tied. And the byte rules of the page's files.
//   node --test tests/web/listing_ties_test.mjs
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { basename, join } from 'node:path';

import { tieListing } from '../../web/src/listing_ties.js';
import { parseMap } from '../../web/src/map_lines.js';
import { hexToBinary } from '../../web/src/hex_image.js';
import { bytesToText, describeBytes, lineEndOf, textToBytes, toByteCharacters } from '../../web/src/file_bytes.js';
import { fixturesRoot, readFixture } from './browser.mjs';

// Every command line of the fixtures that wrote a listing.
function listingCases() {
  const cases = [];
  for (const name of readdirSync(fixturesRoot, { withFileTypes: true }).filter((e) => e.isDirectory()).map((e) => e.name)) {
    const argsFiles = readdirSync(join(fixturesRoot, name)).filter((f) => /^args(\.|$)/.test(f));
    for (const argsFile of argsFiles) {
      const fixture = readFixture(name, argsFile.slice(5));
      if (fixture.expected.lst && fixture.options.some((o) => o === '-l' || o === '-lx')) cases.push(fixture);
    }
  }
  return cases;
}

describe('listing ties over the golden fixtures', () => {
  const cases = listingCases();
  test('there are listings of both kinds to check', () => {
    assert.ok(cases.some((c) => c.options.includes('-lx')) && cases.some((c) => c.options.includes('-l')));
  });
  for (const fixture of cases) {
    test(fixture.name, () => {
      const files = fixture.files.filter((path) => statSync(path).isFile());
      const byName = new Map(files.map((path) => [basename(path), readFileSync(path).toString('latin1')]));
      if (!byName.has(fixture.main)) return;  // a main file the fixture names without holding it
      const sources = [{ name: fixture.main, text: byName.get(fixture.main) }];
      for (const [name, text] of byName) if (name !== fixture.main) sources.push({ name, text });
      const extended = fixture.options.includes('-lx');
      const rows = fixture.expected.lst.split('\n');
      const ties = tieListing(fixture.expected.lst, sources, extended);
      const image = fixture.expected.obj ? hexToBinary(fixture.expected.obj).image : null;
      const textOf = (file, line) => byName.get(file).split('\n')[line - 1];
      for (const [file, lines] of ties.bySource) {
        lines.forEach((tie, line) => {
          const where = `${file} line ${line}`;
          assert.ok(rows[tie.row].endsWith(textOf(file, line)), `${where}: row ${tie.row + 1} shows other text`);
          assert.equal(ties.rows[tie.row].file, file, where);
          if (tie.address == null || !image) return;
          const shown = Buffer.from(image.subarray(tie.address, tie.address + tie.bytes.length / 2)).toString('hex').toUpperCase();
          assert.equal(shown, tie.bytes, `${where}: the bytes at ${tie.address.toString(16)}h`);
        });
      }
      // The map's lines that the listing shows are all tied, at their address.
      const map = parseMap(fixture.expected.map ?? '');
      for (const [file, lines] of map.byLine) {
        if (!byName.has(file) || (!extended && file !== fixture.main)) continue;
        for (const [line, address] of lines) {
          if (!rows.some((row) => /^ *\d+  [0-9A-F]{4} /.test(row) && row.endsWith(textOf(file, line)))) continue;
          assert.equal(ties.bySource.get(file)[line]?.address, address, `${file} line ${line}: not tied to ${address.toString(16)}h`);
        }
      }
    });
  }
});

describe('the bytes of the page files', () => {
  test('every byte is one character and back, the control characters of 80h-9Fh included', () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    const text = bytesToText(all);
    assert.equal(text.length, 256);
    assert.equal(text.charCodeAt(0x80), 0x80, 'a byte 80h read as another character (a Windows code page?)');
    assert.deepEqual(textToBytes(text), all);
    assert.equal(bytesToText(Uint8Array.of(0x41, 0x0d, 0x0a)), 'A\r\n');
  });

  test('a character beyond Latin-1 becomes the characters of its UTF-8 bytes', () => {
    for (const [typed, bytes] of [['\u20ac', [0xe2, 0x82, 0xac]], ['\u0100', [0xc4, 0x80]], ['\u{1f600}', [0xf0, 0x9f, 0x98, 0x80]], ['\u00e9', [0xe9]]]) {
      assert.deepEqual([...textToBytes(toByteCharacters(`a${typed}b`))], [0x61, ...bytes, 0x62], typed);
      assert.deepEqual([...textToBytes(`a${typed}b`)], [0x61, ...bytes, 0x62], typed);
    }
  });

  test('the line end of the first line is the one an edit writes, and the page names what it found', () => {
    for (const [text, end] of [['a\r\nb\n', '\r\n'], ['a\rb', '\r'], ['a\nb\r\n', '\n'], ['no end', '\n'], ['\r\n', '\r\n']]) {
      assert.equal(lineEndOf(text), end, JSON.stringify(text));
    }
    assert.match(describeBytes('a\r\nb\n'), /mixed line ends \(CRLF, LF\); an edit writes CRLF throughout/);
    assert.match(describeBytes('\u00ef\u00bb\u00bfnop\n'), /byte-order mark/);
    assert.match(describeBytes('; \u00fc\u00df\n'), /2 bytes from 80h up/);
  });
});
