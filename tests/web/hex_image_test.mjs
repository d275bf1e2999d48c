// The page's binary image of an object file, against srecord's srec_cat made
// to follow the same rule (FFh fill from 0000h, size a multiple of 16 past
// the highest address used), and the objects it must refuse.
//   node --test tests/web/hex_image_test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { checkRecords, hexToBinary, parseImageSize } from '../../web/src/hex_image.js';
import { fixturesRoot } from './browser.mjs';

// One data record (or another type) with its checksum.
function record(address, bytes, type = 0) {
  const all = [bytes.length, address >> 8, address & 0xff, type, ...bytes];
  const sum = (0x100 - (all.reduce((a, b) => a + b, 0) & 0xff)) & 0xff;
  return `:${[...all, sum].map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join('')}\n`;
}
const END = ':00000001FF\n';
const golden = (name) => readFileSync(join(fixturesRoot, name, 'expected.obj'), 'utf8');

function srecImage(hex, size) {
  const dir = mkdtempSync(join(tmpdir(), 'korvax-image-'));
  writeFileSync(join(dir, 'in.hex'), hex);
  const run = spawnSync('srec_cat', [join(dir, 'in.hex'), '-Intel', '-fill', '0xFF', '0', String(size), '-o', join(dir, 'out.bin'), '-Binary']);
  if (run.error?.code === 'ENOENT') return null;
  assert.equal(run.status, 0, String(run.stderr));
  return readFileSync(join(dir, 'out.bin'));
}

const images = [
  { name: 'the blink example', hex: golden('example_blink'), size: 0x60 },
  { name: 'one byte at 0000h', hex: record(0, [0x00]) + END, size: 16 },
  { name: 'one byte at 000Fh, no rounding past it', hex: record(0x0f, [0x22]) + END, size: 16 },
  { name: 'one byte at 0010h', hex: record(0x10, [0x22]) + END, size: 32 },
  { name: 'sixteen bytes need no rounding', hex: golden('hex_sixteen_contiguous_bytes'), size: 16 },
  { name: 'seventeen bytes from 0030h, up to 0040h', hex: golden('hex_seventeen_contiguous_bytes'), size: 0x50 },
  { name: 'a gap is filled with FFh', hex: record(0, [1, 2]) + record(0x100, [3]) + END, size: 0x110 },
  { name: 'records out of address order', hex: golden('hex_org_back_to_zero'), size: 0x110 },
  { name: 'code up to FFFFh', hex: record(0xfffe, [0x12, 0x34]) + END, size: 0x10000 },
];

for (const { name, hex, size } of images) {
  test(`image of ${name}: ${size} bytes, as srec_cat makes it`, (t) => {
    const result = hexToBinary(hex);
    assert.equal(result.error, undefined);
    assert.equal(result.image.length, size);
    const oracle = srecImage(hex, size);
    if (!oracle) {
      assert.notEqual(process.env.CI, 'true', 'srec_cat (srecord) is not installed');
      t.skip('srec_cat (srecord) is not installed');
      return;
    }
    assert.deepEqual(Buffer.from(result.image), oracle);
  });
}

test('a given size overrides the default and must hold every byte', () => {
  const hex = record(0x20, [0xaa]) + END;
  assert.equal(hexToBinary(hex, 0x100).image.length, 0x100);
  assert.equal(hexToBinary(hex, 0x100).image[0x20], 0xaa);
  assert.match(hexToBinary(hex, 0x20).error, /cannot hold the code up to 0020h/);
});

test('the size field reads bytes as the make rules do: decimal or 0x hexadecimal, 1 to 65536', () => {
  const sizes = [['', undefined], [' 8192 ', 8192], ['0x2000', 8192], ['0X10000', 65536], ['65536', 65536], ['1', 1]];
  for (const [field, size] of sizes) assert.deepEqual(parseImageSize(field), { size }, `"${field}"`);
  for (const field of ['0', '65537', '0x10001', '2000h', '8k', '-16', '1e3', '0x']) {
    assert.match(parseImageSize(field).error ?? '', /not a number of bytes/, `"${field}"`);
  }
});

const refusals = [
  { name: 'two records give one address', hex: record(0x10, [1, 2]) + record(0x11, [3]) + END, message: /Overlapping records: address 0011h is given on line 1 and again on line 2/ },
  { name: 'code past FFFFh continued at 0000h', hex: record(0xfffe, [1, 2]) + record(0, [3]) + END, message: /runs past FFFFh and continues at 0000h/ },
  { name: 'a record that runs past FFFFh', hex: record(0xffff, [1, 2]) + END, message: /line 1 runs past FFFFh/ },
  { name: 'no data at all', hex: END, message: /holds no code or data/ },
  { name: 'a wrong checksum', hex: ':0100000000FE\n' + END, message: /line 1 .* wrong checksum/ },
  { name: 'a line that is no record', hex: 'hello\n', message: /line 1 .* not an Intel HEX record/ },
  { name: 'an extended address record', hex: record(0, [0, 1], 4) + END, message: /type 04h/ },
];

for (const { name, hex, message } of refusals) {
  test(`refused: ${name}`, () => {
    const result = hexToBinary(hex);
    assert.equal(result.image, undefined);
    assert.match(result.error, message);
    // The .hex copy refuses the same object files.
    assert.equal(checkRecords(hex).error, result.error);
  });
}
