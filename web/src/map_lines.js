// The ties between code addresses and source lines, read from the map file:
// a "#file" line names the file of the records below it, each record an
// address (hex) and the line of that file whose code starts there.

const HEADER = /^#(.*?)\r?$/;
const RECORD = /^([0-9A-Fa-f]{4})\s+(\d+)\s*$/;

// {byAddress: Map(address -> {file, line}), byLine: Map(file -> Map(line ->
// first address))}; file names as the map file gives them.
export function parseMap(text) {
  const byAddress = new Map();
  const byLine = new Map();
  let file = null;
  for (const row of (text ?? '').split('\n')) {
    const header = HEADER.exec(row);
    if (header) {
      file = header[1];
      if (!byLine.has(file)) byLine.set(file, new Map());
      continue;
    }
    const record = RECORD.exec(row);
    if (!record || file == null) continue;
    const address = parseInt(record[1], 16);
    const line = Number(record[2]);
    if (!byAddress.has(address)) byAddress.set(address, { file, line });
    const lines = byLine.get(file);
    if (!lines.has(line)) lines.set(line, address);
  }
  return { byAddress, byLine };
}
