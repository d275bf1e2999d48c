// The logic view: chosen port pins drawn over simulated time from the pin
// changes the worker records, like a small logic analyser, with the last
// changes listed as text. The VCD file itself is made in the worker.
const PIN = /^P([0-3])\.([0-7])$/i;
const ROW_HEIGHT = 26;
const LABEL_WIDTH = 44;
const LISTED = 12;  // changes listed under the drawing

export function parsePins(text) {
  const pins = [];
  for (const word of text.split(/[\s,;]+/).filter(Boolean)) {
    const match = PIN.exec(word);
    if (!match) return { error: `"${word}" is not a pin: write P0.0 to P3.7` };
    pins.push({ port: Number(match[1]), bit: Number(match[2]), name: `P${match[1]}.${match[2]}` });
  }
  return { pins };
}

export function timeText(seconds) {
  if (seconds === 0) return '0 s';
  if (seconds < 1e-3) return `${(seconds * 1e6).toFixed(3)} µs`;
  if (seconds < 1) return `${(seconds * 1e3).toFixed(3)} ms`;
  return `${seconds.toFixed(6)} s`;
}

export class LogicView {
  constructor({ canvas, list, summary }) {
    this.canvas = canvas;
    this.list = list;
    this.summary = summary;
    this.pins = [];
    this.windowSeconds = 0;  // 0: the whole run
    this.clear([0xff, 0xff, 0xff, 0xff], 12e6);
  }

  clear(startPins, crystal) {
    this.cycles = new Float64Array(1024);
    this.values = new Int32Array(1024);  // port << 8 | pins
    this.count = 0;
    this.startPins = startPins;
    this.crystal = crystal;
    this.now = 0;
    this.full = false;
    this.start = 0;
  }

  // A worker report: {from, changes, full} and the cycle count now.
  add(delta, now) {
    this.count = Math.min(this.count, delta.from);
    const needed = this.count + delta.changes.length / 2;
    if (needed > this.cycles.length) {
      const size = Math.max(needed, this.cycles.length * 2);
      const cycles = new Float64Array(size);
      const values = new Int32Array(size);
      cycles.set(this.cycles.subarray(0, this.count));
      values.set(this.values.subarray(0, this.count));
      this.cycles = cycles;
      this.values = values;
    }
    for (let i = 0; i < delta.changes.length; i += 2, ++this.count) {
      this.cycles[this.count] = delta.changes[i];
      this.values[this.count] = delta.changes[i + 1];
    }
    this.full = delta.full;
    this.now = now;
  }

  seconds(cycles) { return (cycles * 12) / this.crystal; }

  // The index of the first change after `cycle`.
  after(cycle) {
    let low = 0, high = this.count;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (this.cycles[middle] <= cycle) low = middle + 1; else high = middle;
    }
    return low;
  }

  // The level of `pin` before the change at `index`.
  levelBefore(pin, index) {
    for (let i = index - 1; i >= 0; --i) if (this.values[i] >> 8 === pin.port) return (this.values[i] >> pin.bit) & 1;
    return (this.startPins[pin.port] >> pin.bit) & 1;
  }

  draw() {
    const canvas = this.canvas;
    const width = canvas.clientWidth || 600;
    const height = Math.max(1, this.pins.length) * ROW_HEIGHT + 18;
    const scale = window.devicePixelRatio || 1;
    canvas.width = Math.round(width * scale);
    canvas.height = Math.round(height * scale);
    canvas.style.height = `${height}px`;
    const context = canvas.getContext('2d');
    context.setTransform(scale, 0, 0, scale, 0, 0);
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, width, height);
    const end = Math.max(this.now, 1);
    const windowCycles = this.windowSeconds > 0 ? (this.windowSeconds * this.crystal) / 12 : end;
    const start = Math.max(0, end - windowCycles);
    this.start = start;
    const x = (cycle) => Math.round(LABEL_WIDTH + ((cycle - start) / (end - start || 1)) * (width - LABEL_WIDTH - 4));
    context.font = '12px ui-monospace, monospace';
    const listed = [];
    const first = this.after(start);
    this.pins.forEach((pin, row) => {
      const top = row * ROW_HEIGHT + 4;
      const y = (level) => (level ? top + 3 : top + ROW_HEIGHT - 7);
      context.fillStyle = '#1d1d1b';
      context.fillText(pin.name, 2, top + 15);
      let level = this.levelBefore(pin, first);
      let at = x(start);
      let filled = false;  // the pixel column at `at` is drawn from high to low already
      const recent = [];
      context.strokeStyle = '#0b5cad';
      context.lineWidth = 1.5;
      context.beginPath();
      context.moveTo(at, y(level));
      for (let i = first; i < this.count; ++i) {
        if (this.values[i] >> 8 !== pin.port) continue;
        const now = (this.values[i] >> pin.bit) & 1;
        if (now === level) continue;
        const column = x(this.cycles[i]);
        if (column !== at) {
          if (filled) context.moveTo(at, y(level));
          context.lineTo(column, y(level));
          context.lineTo(column, y(now));
          at = column;
          filled = false;
        } else if (!filled) {
          // Many changes in one pixel column: one bar from high to low.
          context.lineTo(at, y(1 - level));
          context.lineTo(at, y(level));
          filled = true;
        }
        level = now;
        recent.push(i);
        if (recent.length > LISTED) recent.shift();
      }
      if (filled) context.moveTo(at, y(level));
      context.lineTo(x(end), y(level));
      context.stroke();
      for (const i of recent) listed.push({ cycle: this.cycles[i], pin: pin.name, level: (this.values[i] >> pin.bit) & 1 });
    });
    context.fillStyle = '#5a5a55';
    context.fillText(timeText(this.seconds(start)), LABEL_WIDTH, height - 4);
    const endText = timeText(this.seconds(end));
    context.fillText(endText, width - 4 - context.measureText(endText).width, height - 4);
    this.listChanges(listed);
  }

  listChanges(listed) {
    listed.sort((a, b) => a.cycle - b.cycle);
    const rows = listed.slice(-LISTED).map(({ cycle, pin, level }) => {
      const row = document.createElement('tr');
      row.dataset.cycle = String(cycle);
      row.dataset.pin = pin;
      row.dataset.level = String(level);
      for (const text of [timeText(this.seconds(cycle)), String(cycle), pin, String(level)]) {
        const cell = document.createElement('td');
        cell.textContent = text;
        row.append(cell);
      }
      return row;
    });
    this.list.replaceChildren(...rows);
    const names = this.pins.map((p) => p.name).join(', ') || 'no pins';
    this.summary.textContent = `${names} from ${timeText(this.seconds(this.start))} ` +
      `to ${timeText(this.seconds(this.now))}` +
      (this.full ? '; the recording is full, later changes are not kept' : '.');
    this.canvas.setAttribute('aria-label', `Logic view: ${this.summary.textContent}`);
  }
}
