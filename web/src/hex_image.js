// The object file (Intel HEX) as a binary image, by the rule the make rules
// follow too: FFh fill from address 0000h; the size is the highest address
// used plus one, rounded up to a multiple of 16 bytes, unless a size is
// given (decimal or 0x... hexadecimal), which must hold every byte. An image
// that would
// overlay bytes is refused: two records giving the same address, or code
// that ran past FFFFh and that the HEX writer continued at 0000h.

const hexByte = (value) => value.toString(16).toUpperCase().padStart(2, '0');
const hexWord = (value) => value.toString(16).toUpperCase().padStart(4, '0');

// The data records of a HEX text, in file order: [{address, bytes, line}].
// Throws an Error with the line number for a line that is not a record.
export function parseHex(text) {
  const records = [];
  const lines = text.split(/\r?\n/);
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i].trim();
    if (line === '') continue;
    const where = `line ${i + 1} of the object file`;
    if (!/^:([0-9A-Fa-f]{2})+$/.test(line) || line.length < 11) throw new Error(`${where} is not an Intel HEX record`);
    const bytes = [];
    for (let p = 1; p < line.length; p += 2) bytes.push(parseInt(line.slice(p, p + 2), 16));
    const count = bytes[0];
    if (bytes.length !== count + 5) throw new Error(`${where} has the wrong length`);
    if (bytes.reduce((sum, b) => sum + b, 0) % 256 !== 0) throw new Error(`${where} has a wrong checksum`);
    const type = bytes[3];
    if (type === 1) break;
    if (type !== 0) throw new Error(`${where} is a record of type ${hexByte(type)}h, which a 64 KiB image cannot hold`);
    records.push({ address: (bytes[1] << 8) | bytes[2], bytes: bytes.slice(4, 4 + count), line: i + 1 });
  }
  return records;
}

// The object file's data records once they are known to make one image:
// {records, highest} or {error: text}. The .hex download and the binary
// image both refuse what this refuses.
export function checkRecords(text) {
  let records;
  try {
    records = parseHex(text);
  } catch (e) {
    return { error: e.message };
  }
  if (!records.some((r) => r.bytes.length > 0)) return { error: 'The object file holds no code or data: there is no image to write.' };
  const owner = new Map();  // address -> line of the record that gave it
  let highest = 0;
  for (let k = 0; k < records.length; k++) {
    const record = records[k];
    const end = record.address + record.bytes.length;
    const next = records[k + 1];
    if (end > 0x10000) return { error: `The record on line ${record.line} runs past FFFFh.` };
    if (end === 0x10000 && next && next.address === 0) {
      return { error: `The code runs past FFFFh and continues at 0000h (line ${next.line} of the object file); an image would overlay the start. Move the code below FFFFh.` };
    }
    for (let i = 0; i < record.bytes.length; i++) {
      const address = record.address + i;
      if (owner.has(address)) {
        return { error: `Overlapping records: address ${hexWord(address)}h is given on line ${owner.get(address)} and again on line ${record.line} of the object file.` };
      }
      owner.set(address, record.line);
      highest = Math.max(highest, address);
    }
  }
  return { records, highest };
}

// The size field of an image: '' for the default, else a number of bytes in
// decimal or as 0x... hexadecimal, as the make rules' KORVAX_IMAGE_SIZE.
// {size} (undefined for the default) or {error: text}.
export function parseImageSize(text) {
  const field = text.trim();
  if (field === '') return { size: undefined };
  const size = /^[0-9]+$/.test(field) ? Number(field) : /^0x[0-9a-f]+$/i.test(field) ? parseInt(field.slice(2), 16) : NaN;
  if (!(size >= 1 && size <= 0x10000)) return { error: `The image size "${field}" is not a number of bytes from 1 to 65536 (decimal, or hexadecimal as 0x2000).` };
  return { size };
}

// {image: Uint8Array} or {error: text}; `size`, when given, overrides the
// default size (and must hold every byte).
export function hexToBinary(text, size) {
  const checked = checkRecords(text);
  if (checked.error) return checked;
  const { records, highest } = checked;
  const needed = highest + 1;
  const length = size ?? Math.ceil(needed / 16) * 16;
  if (length < needed) return { error: `An image of ${length} bytes cannot hold the code up to ${hexWord(highest)}h.` };
  const image = new Uint8Array(length).fill(0xff);
  for (const record of records) image.set(record.bytes, record.address);
  return { image };
}
