// The machine's state at a stop: registers and PSW flags, the chip's SFRs by
// their names, internal RAM and a window of external RAM, each value that
// differs from the stop before marked (class "changed", and said in its title).
const hex = (value, digits = 2) => value.toString(16).toUpperCase().padStart(digits, '0');

const PSW_FLAGS = [['CY', 7], ['AC', 6], ['F0', 5], ['RS1', 4], ['RS0', 3], ['OV', 2], ['F1', 1], ['P', 0]];
const SFR = { ACC: 0xe0, B: 0xf0, PSW: 0xd0, SP: 0x81, DPL: 0x82, DPH: 0x83 };

function element(tag, attributes = {}, text = '') {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  if (text) node.textContent = text;
  return node;
}

// A cell whose value is marked when it changed since the last stop.
function valueCell(text, changed) {
  const cell = element('td', changed ? { class: 'changed', title: 'changed at this stop' } : {}, text);
  return cell;
}

// A hex grid of `bytes` from `base`, 16 a row, with a caption.
function memoryTable(caption, bytes, previous, base, addressDigits) {
  const table = element('table', { class: 'memory' });
  table.append(element('caption', {}, caption));
  const head = element('tr');
  head.append(element('th', { scope: 'col' }, 'Address'));
  for (let column = 0; column < 16; ++column) head.append(element('th', { scope: 'col' }, hex(column, 1)));
  table.append(element('thead'));
  table.tHead.append(head);
  const body = element('tbody');
  for (let row = 0; row < bytes.length; row += 16) {
    const line = element('tr');
    line.append(element('th', { scope: 'row' }, `${hex(base + row, addressDigits)}h`));
    for (let column = 0; column < 16; ++column) {
      const i = row + column;
      line.append(valueCell(hex(bytes[i]), previous != null && previous[i] !== bytes[i]));
    }
    body.append(line);
  }
  table.append(body);
  return table;
}

export class DebugViews {
  // container: where the views go; xramBase(): the first XRAM address shown.
  constructor(container, { xramBase }) {
    this.container = container;
    this.xramBase = xramBase;
    this.previous = null;
    this.beforeLast = null;
    this.sfrNames = [];
    this.ramSize = 256;
  }

  setChip(sfrNames, ramSize) {
    this.sfrNames = sfrNames;
    this.ramSize = ramSize;
    this.previous = null;
  }

  // The state of a 'stopped' message of the worker.
  update(state) {
    this.beforeLast = this.previous;
    this.previous = state;
    this.render(state, this.beforeLast);
  }

  // Redraws the last state (another XRAM window).
  redraw() {
    if (this.previous) this.render(this.previous, this.beforeLast);
  }

  render(state, before) {
    const sfrOf = (bytes, address) => bytes[address - 0x80];
    const bank = (state.psw >> 3) & 3;
    const reg = (s, n) => s.iram[bank * 8 + n];
    const rows = [
      ['PC', hex(state.pc, 4), before && before.pc !== state.pc],
      ['A', hex(sfrOf(state.sfr, SFR.ACC)), before && sfrOf(before.sfr, SFR.ACC) !== sfrOf(state.sfr, SFR.ACC)],
      ['B', hex(sfrOf(state.sfr, SFR.B)), before && sfrOf(before.sfr, SFR.B) !== sfrOf(state.sfr, SFR.B)],
      ['SP', hex(sfrOf(state.sfr, SFR.SP)), before && sfrOf(before.sfr, SFR.SP) !== sfrOf(state.sfr, SFR.SP)],
      ['DPTR', hex(sfrOf(state.sfr, SFR.DPH)) + hex(sfrOf(state.sfr, SFR.DPL)),
        before && (sfrOf(before.sfr, SFR.DPH) !== sfrOf(state.sfr, SFR.DPH) || sfrOf(before.sfr, SFR.DPL) !== sfrOf(state.sfr, SFR.DPL))],
      ['PSW', hex(state.psw), before && before.psw !== state.psw],
    ];
    for (let n = 0; n < 8; ++n) rows.push([`R${n}`, hex(reg(state, n)), before && reg(before, n) !== reg(state, n)]);

    const registers = element('table', { class: 'registers', id: 'run-registers' });
    registers.append(element('caption', {}, `Registers (bank ${bank})`));
    for (const [name, value, changed] of rows) {
      const row = element('tr');
      row.append(element('th', { scope: 'row' }, name), valueCell(value, changed));
      row.dataset.register = name;
      registers.append(row);
    }
    const flags = element('table', { class: 'flags', id: 'run-flags' });
    flags.append(element('caption', {}, 'PSW flags'));
    const names = element('tr');
    const values = element('tr');
    for (const [name, bit] of PSW_FLAGS) {
      names.append(element('th', { scope: 'col' }, name));
      const cell = valueCell(String((state.psw >> bit) & 1), before && ((before.psw ^ state.psw) >> bit) & 1);
      cell.dataset.flag = name;
      values.append(cell);
    }
    flags.append(names, values);

    const sfrs = element('table', { class: 'sfrs', id: 'run-sfrs' });
    sfrs.append(element('caption', {}, 'Special function registers'));
    for (const [address, name] of this.sfrNames) {
      const row = element('tr');
      const value = state.sfr[address - 0x80];
      row.append(element('th', { scope: 'row' }, `${name.toUpperCase()} (${hex(address)}h)`),
        valueCell(hex(value), before && before.sfr[address - 0x80] !== value));
      row.dataset.sfr = name.toUpperCase();
      sfrs.append(row);
    }

    const iram = memoryTable('Internal RAM', state.iram.subarray(0, this.ramSize), before?.iram, 0, 2);
    iram.id = 'run-iram';
    const base = this.xramBase() & 0xff00;
    const xram = memoryTable(`External RAM ${hex(base, 4)}h-${hex(base + 0xff, 4)}h`, state.xram.subarray(base, base + 256),
      before?.xram.subarray(base, base + 256), base, 4);
    xram.id = 'run-xram';

    const boxes = ['registers', 'sfrs', 'iram', 'xram'].map((name) => element('div', { class: `view view-${name}` }));
    boxes[0].append(registers, flags);
    boxes[1].append(sfrs);
    boxes[2].append(iram);
    boxes[3].append(xram);
    this.container.replaceChildren(...boxes);
  }
}
