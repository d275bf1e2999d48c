// The virtual board on the page: the parts drawn from the board's state
// snapshot (board_state_json), their controls sending input events, and the
// wiring editor that adds, changes and removes parts. It only draws and
// asks: the board itself runs in the simulator's worker (board_bridge.js).
//
//   const view = new BoardView(container, {
//     wiring, onInput: (event) => worker.postMessage({ boardInput: event }),
//     onWiringChange: (wiring) => { boardWiring = wiring; ... },
//   });
//   view.update(state);        // {cycle, parts: [{id, type, ...}]}, on every stop and frame
//   view.setError(message);    // the worker refused the wiring
//   view.setWiring(wiring); view.wiring();

// The part types the editor offers, as the wiring reader knows them
// (board/wiring.cpp): pin fields with a starting value, and options.
export const PART_TYPES = {
  leds: {
    title: 'LEDs',
    pins: [{ name: 'pins', label: 'Pins (a port or up to 8 pins)', value: 'P1' }],
    options: [{ name: 'active', label: 'Lit when the pin is', choices: ['high', 'low'] }],
  },
  switches: { title: 'Switches', pins: [{ name: 'pins', label: 'Pins (a port or up to 8 pins)', value: 'P2' }], options: [] },
  buttons: { title: 'Push buttons', pins: [{ name: 'pins', label: 'Pins (a port or up to 8 pins)', value: 'P3.2 P3.3' }], options: [] },
  seven_segment: {
    title: '7-segment display',
    pins: [
      { name: 'segments', label: 'Segments a-g and point', value: 'P2' },
      { name: 'digits', label: 'Digit selects, left first (1-4)', value: 'P1.0 P1.1 P1.2 P1.3' },
    ],
    options: [
      { name: 'segmentActive', label: 'Segment lit when', choices: ['high', 'low'] },
      { name: 'digitActive', label: 'Digit on when', choices: ['low', 'high'] },
    ],
  },
  keypad: {
    title: '4x4 keypad',
    pins: [
      { name: 'rows', label: 'Rows (4 pins)', value: 'P1.0 P1.1 P1.2 P1.3' },
      { name: 'columns', label: 'Columns (4 pins)', value: 'P1.4 P1.5 P1.6 P1.7' },
      { name: 'any', label: 'Columns ANDed onto (optional)', value: 'P3.2', optional: true },
    ],
    options: [],
  },
  lcd: {
    title: 'Character LCD',
    pins: [
      { name: 'rs', label: 'RS', value: 'P2.0' },
      { name: 'rw', label: 'RW (optional)', value: 'P2.1', optional: true },
      { name: 'e', label: 'E', value: 'P2.2' },
      { name: 'data', label: 'Data: D0-D7, or D4-D7', value: 'P2.4 P2.5 P2.6 P2.7' },
    ],
    options: [{ name: 'size', label: 'Size', choices: ['16x2', '8x2', '16x1', '16x4', '20x2', '20x4', '40x2'] }],
  },
  terminal: { title: 'UART terminal', pins: [], options: [] },
};

const KEYPAD_KEYS = ['1', '2', '3', 'A', '4', '5', '6', 'B', '7', '8', '9', 'C', '*', '0', '#', 'D'];
// Segment patterns of the characters a display can read as (bit 0 is a).
const SEGMENT_CHARS = new Map([[0x3f, '0'], [0x06, '1'], [0x5b, '2'], [0x4f, '3'], [0x66, '4'], [0x6d, '5'],
  [0x7d, '6'], [0x07, '7'], [0x7f, '8'], [0x6f, '9'], [0x77, 'A'], [0x7c, 'b'], [0x39, 'C'], [0x5e, 'd'],
  [0x79, 'E'], [0x71, 'F'], [0x40, '-'], [0x00, 'blank']]);
// The segments of a digit: a, b, c, d, e, f, g, in a 60 x 100 box.
const SEGMENT_SHAPES = [
  '12,4 48,4 52,8 48,12 12,12 8,8', '52,10 56,14 56,46 52,50 48,46 48,14', '52,50 56,54 56,86 52,90 48,86 48,54',
  '12,88 48,88 52,92 48,96 12,96 8,92', '8,50 12,54 12,86 8,90 4,86 4,54', '8,10 12,14 12,46 8,50 4,46 4,14',
  '12,46 48,46 52,50 48,54 12,54 8,50',
];
// The LCD's character ROM (A00) where it is not ASCII: 5Ch is the yen sign,
// 7Eh and 7Fh arrows, A1h-DFh half-width katakana, E0h on symbols.
const LCD_HIGH = ['α', 'ä', 'β', 'ε', 'μ', 'σ', 'ρ', 'g', '√', '⁻¹', 'j', 'ˣ', '¢', '£', 'ñ', 'ö',
  'p', 'q', 'θ', '∞', 'Ω', 'ü', 'Σ', 'π', 'x̄', 'y', '千', '万', '円', '÷', ' ', '█'];
const SVG = 'http://www.w3.org/2000/svg';

export function lcdCharacter(code) {
  if (code === 0x5c) return '¥';
  if (code === 0x7e) return '→';
  if (code === 0x7f) return '←';
  if (code >= 0x20 && code < 0x7e) return String.fromCharCode(code);
  if (code >= 0xa1 && code <= 0xdf) return String.fromCharCode(0xff61 + code - 0xa1);
  if (code >= 0xe0) return LCD_HIGH[code - 0xe0];
  return ' ';
}

// The pins of a wiring field as the editor shows them: "P1", "P1.0 P1.1".
export function pinsText(value) {
  if (value === undefined || value === null) return '';
  return Array.isArray(value) ? value.join(' ') : String(value);
}

// The editor's text back into a field: one port or pin as a string, several
// pins as a list; null for an empty optional field; a message when wrong.
export function parsePins(text, { optional = false } = {}) {
  const words = text.trim().split(/[\s,]+/).filter(Boolean).map((word) => word.toUpperCase());
  if (!words.length) return optional ? { value: null } : { error: 'needs a pin or a port' };
  for (const word of words) {
    if (!/^P[0-3](\.[0-7])?$/.test(word)) return { error: `'${word}' is not a pin (P0.0 to P3.7) or a port (P0 to P3)` };
    if (words.length > 1 && !word.includes('.')) return { error: `a port (${word}) stands alone` };
  }
  return { value: words.length === 1 ? words[0] : words };
}

function element(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name === 'class') node.className = value;
    else if (name === 'text') node.textContent = value;
    else if (name.startsWith('on')) node.addEventListener(name.slice(2), value);
    else if (value !== false && value !== undefined && value !== null) node.setAttribute(name, value === true ? '' : value);
  }
  node.append(...children);
  return node;
}

// The pin names of a field: "P1" gives its eight pins.
function pinList(value) {
  const pins = Array.isArray(value) ? value : value ? [value] : [];
  return pins.flatMap((pin) => (/^P[0-3]$/i.test(pin) ? [0, 1, 2, 3, 4, 5, 6, 7].map((bit) => `${pin.toUpperCase()}.${bit}`) : [pin.toUpperCase()]));
}

// A control that is pressed while the mouse, a finger or Space/Enter holds it.
function holdable(control, press, release) {
  let held = false;
  const down = () => { if (!held) { held = true; control.classList.add('held'); press(); } };
  const up = () => { if (held) { held = false; control.classList.remove('held'); release(); } };
  control.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    control.focus();
    control.setPointerCapture?.(event.pointerId);
    down();
  });
  for (const name of ['pointerup', 'pointercancel', 'lostpointercapture', 'blur']) control.addEventListener(name, up);
  control.addEventListener('keydown', (event) => {
    if ((event.key === ' ' || event.key === 'Enter') && !event.repeat) { event.preventDefault(); down(); }
  });
  control.addEventListener('keyup', (event) => { if (event.key === ' ' || event.key === 'Enter') up(); });
  control.addEventListener('click', (event) => event.preventDefault());
  return { down, up };
}

// ---- The parts: each builds its element and updates it from its snapshot ----

function ledsPart(part) {
  const pins = pinList(part.pins);
  const lights = pins.map((pin, i) => element('span', { class: 'board-led', role: 'img', 'aria-label': `LED ${i} on ${pin}: off` }));
  const body = element('div', { class: 'board-row' }, ...lights.map((light, i) => element('span', { class: 'board-cell' }, light, element('span', { class: 'board-pin', text: pins[i] }))));
  return {
    body,
    update(state) {
      lights.forEach((light, i) => {
        const on = Boolean(state?.on?.[i]);
        // How bright it looked since the last frame: dimmed when switched fast.
        const glow = state?.brightness?.[i] ?? (on ? 1 : 0);
        light.style.setProperty('--glow', String(glow));
        light.classList.toggle('on', on);
        const seen = glow > 0 && glow < 1 ? `dimmed to ${Math.round(glow * 100)} %` : on ? 'on' : 'off';
        light.setAttribute('aria-label', `LED ${i} on ${pins[i]}: ${seen}`);
      });
    },
  };
}

function switchesPart(part, send) {
  const pins = pinList(part.pins);
  const buttons = part.type === 'buttons';
  const controls = pins.map((pin, i) => {
    const control = element('button', { type: 'button', class: buttons ? 'board-button' : 'board-switch', 'aria-pressed': 'false',
      'aria-label': `${buttons ? 'Button' : 'Switch'} ${i} on ${pin}` }, element('span', { class: 'board-knob' }));
    if (buttons) {
      holdable(control, () => send({ action: 'press', index: i }), () => send({ action: 'release', index: i }));
    } else {
      control.addEventListener('click', () => send({ action: 'toggle', index: i }));
    }
    return control;
  });
  const body = element('div', { class: 'board-row' }, ...controls.map((control, i) => element('span', { class: 'board-cell' }, control, element('span', { class: 'board-pin', text: pins[i] }))));
  return {
    body,
    update(state) {
      controls.forEach((control, i) => control.setAttribute('aria-pressed', state?.closed?.[i] ? 'true' : 'false'));
    },
  };
}

function digitSvg() {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 68 100');
  svg.setAttribute('class', 'board-digit');
  svg.setAttribute('aria-hidden', 'true');
  const segments = SEGMENT_SHAPES.map((points) => {
    const shape = document.createElementNS(SVG, 'polygon');
    shape.setAttribute('points', points);
    svg.append(shape);
    return shape;
  });
  const point = document.createElementNS(SVG, 'circle');
  point.setAttribute('cx', '62');
  point.setAttribute('cy', '92');
  point.setAttribute('r', '4');
  svg.append(point);
  segments.push(point);
  return { svg, segments };
}

function sevenSegmentPart(part) {
  const digits = pinList(part.digits).map(() => digitSvg());
  const body = element('div', { class: 'board-display', role: 'img', 'aria-label': 'display: blank' }, ...digits.map((digit) => digit.svg));
  return {
    body,
    update(state) {
      const read = digits.map((digit, i) => {
        const pattern = state?.digits?.[i] ?? 0;
        digit.segments.forEach((segment, bit) => segment.classList.toggle('on', Boolean(pattern & (1 << bit))));
        const shown = SEGMENT_CHARS.get(pattern & 0x7f) ?? `segments ${pattern.toString(16).padStart(2, '0')}h`;
        return pattern & 0x80 ? `${shown} with point` : shown;
      });
      body.setAttribute('aria-label', `display: ${read.join(', ')}`);
    },
  };
}

function keypadPart(part, send) {
  const keys = KEYPAD_KEYS.map((name, index) => {
    const key = element('button', { type: 'button', class: 'board-key', 'aria-label': `Key ${name}`, 'aria-pressed': 'false', text: name });
    return { key, hold: holdable(key, () => send({ action: 'press', index }), () => send({ action: 'release', index })) };
  });
  const body = element('div', { class: 'board-keypad', role: 'group', 'aria-label': `Keypad, rows ${pinsText(part.rows)}, columns ${pinsText(part.columns)}; type its keys while it has focus` },
    ...keys.map(({ key }) => key));
  // Typing a key's name while the keypad has focus holds that key down.
  const typed = (event) => KEYPAD_KEYS.indexOf(event.key.length === 1 ? event.key.toUpperCase() : '');
  body.addEventListener('keydown', (event) => {
    const index = typed(event);
    if (index < 0 || event.repeat || event.ctrlKey || event.metaKey || event.altKey) return;
    event.preventDefault();
    keys[index].hold.down();
  });
  body.addEventListener('keyup', (event) => {
    const index = typed(event);
    if (index >= 0) keys[index].hold.up();
  });
  return {
    body,
    update(state) {
      keys.forEach(({ key }, i) => key.setAttribute('aria-pressed', state?.pressed?.[i] ? 'true' : 'false'));
    },
  };
}

// A character of CG RAM as 5 x 8 dots.
function glyphSvg(cgram, code) {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 5 8');
  svg.setAttribute('class', 'board-glyph');
  for (let row = 0; row < 8; ++row) {
    const bits = cgram?.[(code & 7) * 8 + row] ?? 0;
    for (let column = 0; column < 5; ++column) {
      if (!(bits & (0x10 >> column))) continue;
      const dot = document.createElementNS(SVG, 'rect');
      dot.setAttribute('x', String(column));
      dot.setAttribute('y', String(row));
      dot.setAttribute('width', '0.9');
      dot.setAttribute('height', '0.9');
      svg.append(dot);
    }
  }
  return svg;
}

function lcdPart(part) {
  const [columns, rows] = (part.size ?? '16x2').split('x').map(Number);
  const cells = [];
  const screen = element('div', { class: 'board-lcd', role: 'img', 'aria-label': 'LCD: blank', style: `--lcd-columns: ${columns}` });
  for (let row = 0; row < rows; ++row) {
    const line = [];
    for (let column = 0; column < columns; ++column) {
      const cell = element('span', { class: 'board-lcd-cell' });
      line.push(cell);
      screen.append(cell);
    }
    cells.push(line);
  }
  const status = element('p', { class: 'board-status' });
  const body = element('div', { class: 'board-lcd-frame' }, screen, status);
  return {
    body,
    update(state) {
      screen.classList.toggle('off', !state?.display);
      const spoken = [];
      for (let row = 0; row < rows; ++row) {
        const text = state?.lines?.[row] ?? '';
        let said = '';
        for (let column = 0; column < columns; ++column) {
          const cell = cells[row][column];
          const code = column < text.length ? text.charCodeAt(column) : 0x20;
          if (code < 16) {
            cell.replaceChildren(glyphSvg(state.cgram, code));
            said += '▫';
          } else {
            cell.textContent = lcdCharacter(code);
            said += lcdCharacter(code);
          }
          const here = state?.cursor && state.cursor[0] === row && state.cursor[1] === column;
          cell.classList.toggle('cursor', Boolean(here && state.underline));
          cell.classList.toggle('blinking', Boolean(here && state.blink && state.blinkOn));
        }
        spoken.push(said.trimEnd());
      }
      screen.setAttribute('aria-label', `LCD: ${spoken.join(' / ').trim() || 'blank'}`);
      status.textContent = state ? `${state.eightBit ? '8' : '4'}-bit, ${state.twoLines ? 'two lines' : 'one line'}${state.busy ? ', busy' : ''}${state.ignored ? `, ${state.ignored} transfers lost while busy` : ''}` : '';
    },
  };
}

// The terminal's bytes as text: CR LF or a lone CR ends a line, backspace
// takes back a character, other control bytes show as their pictures.
export function terminalText(output) {
  let text = '';
  for (let i = 0; i < output.length; ++i) {
    const code = output.charCodeAt(i);
    if (code === 13) {
      text += '\n';
      if (output.charCodeAt(i + 1) === 10) ++i;
    } else if (code === 8) {
      if (text && !text.endsWith('\n')) text = text.slice(0, -1);
    } else if (code === 10 || code === 9) {
      text += output[i];
    } else if (code === 7) {
      // the bell rings nowhere
    } else if (code < 32 || code === 127) {
      text += String.fromCharCode(code === 127 ? 0x2421 : 0x2400 + code);
    } else {
      text += output[i];
    }
  }
  return text;
}

function terminalPart(part, send) {
  const screen = element('pre', { class: 'board-terminal', tabindex: '0', role: 'log', 'aria-label': 'Terminal: what the program sent' });
  const keys = { Enter: [13], Backspace: [8], Escape: [27], Tab: null };
  const typing = element('input', { type: 'text', class: 'board-typing', autocomplete: 'off', spellcheck: 'false', 'aria-label': 'Type to send to the UART (Enter sends CR)' });
  typing.addEventListener('keydown', (event) => {
    const bytes = keys[event.key];
    if (!bytes || event.isComposing || (event.key === 'Backspace' && typing.value)) return;
    event.preventDefault();
    send({ action: 'type', bytes });
  });
  typing.addEventListener('input', () => {
    const text = typing.value;
    typing.value = '';
    if (!text) return;
    // Characters above U+00FF are not bytes: the rule the page states.
    const bytes = [...text].map((c) => (c.codePointAt(0) <= 0xff ? c.codePointAt(0) : 0x3f));
    send({ action: 'type', bytes });
  });
  const pending = element('span', { class: 'board-status', 'aria-live': 'polite' });
  const clear = element('button', { type: 'button', class: 'board-small', text: 'Clear', 'aria-label': 'Clear the terminal', onclick: () => send({ action: 'clear' }) });
  const note = element('p', { class: 'board-note', text: 'Each character goes as one byte (Latin-1); characters above U+00FF go as "?".' });
  const body = element('div', { class: 'board-terminal-frame' }, screen, element('div', { class: 'board-typing-row' }, typing, clear, pending), note);
  let drawn = null;
  return {
    body,
    update(state) {
      const output = state?.output ?? '';
      if (output !== drawn) {
        const atEnd = screen.scrollTop + screen.clientHeight >= screen.scrollHeight - 4;
        screen.textContent = terminalText(output);
        if (atEnd) screen.scrollTop = screen.scrollHeight;
        drawn = output;
      }
      pending.textContent = state?.pending ? `${state.pending} typed bytes not read yet` : '';
    },
  };
}

const PART_BUILDERS = { leds: ledsPart, switches: switchesPart, buttons: switchesPart, seven_segment: sevenSegmentPart, keypad: keypadPart, lcd: lcdPart, terminal: terminalPart };

// What a part is wired to, in a line.
function wiredTo(part) {
  const type = PART_TYPES[part.type];
  if (!type) return '';
  return type.pins.filter((field) => part[field.name]).map((field) => `${field.name} ${pinsText(part[field.name])}`).join(', ');
}

export class BoardView {
  constructor(container, { wiring = { parts: [] }, onInput = () => {}, onWiringChange = () => {} } = {}) {
    this.container = container;
    this.onInput = onInput;
    this.onWiringChange = onWiringChange;
    this.parts = new Map();
    this.lastState = null;
    this.editing = null;  // the id of the part in the form, or null for a new one
    this.root = element('section', { class: 'board', 'aria-label': 'Virtual board' });
    this.partsBox = element('div', { class: 'board-parts' });
    this.empty = element('p', { class: 'board-note', text: 'No parts on the board: add them under Wiring.' });
    this.root.append(this.partsBox, this.empty, this.buildEditor());
    container.append(this.root);
    this.setWiring(wiring);
  }

  wiring() { return structuredClone(this.current); }

  setWiring(wiring) {
    this.current = structuredClone(wiring && Array.isArray(wiring.parts) ? wiring : { parts: [] });
    this.setError('');
    this.render();
  }

  // The board's snapshot: every part shows what it shows in it.
  update(state) {
    this.lastState = state;
    for (const [id, part] of this.parts) {
      const entry = state?.parts?.find((candidate) => candidate.id === id) ?? null;
      // At 60 frames a second most parts show what they showed.
      const key = JSON.stringify(entry);
      if (key === part.drawn) continue;
      part.drawn = key;
      part.update(entry);
    }
  }

  setError(message) {
    this.error.textContent = message || '';
    this.error.hidden = !message;
  }

  changeWiring(wiring) {
    this.current = wiring;
    this.render();
    this.onWiringChange(this.wiring());
  }

  render() {
    this.parts.clear();
    this.partsBox.replaceChildren();
    for (const part of this.current.parts) {
      const build = PART_BUILDERS[part.type];
      if (!build) continue;
      const drawn = build(part, (event) => this.onInput({ part: part.id, ...event }));
      const title = `${PART_TYPES[part.type].title}: ${part.id}`;
      const figure = element('figure', { class: `board-part board-part-${part.type}`, 'data-part': part.id },
        element('figcaption', {}, element('span', { class: 'board-title', text: title }), element('span', { class: 'board-wired', text: wiredTo(part) })),
        drawn.body);
      this.partsBox.append(figure);
      this.parts.set(part.id, drawn);
      const entry = this.lastState?.parts?.find((candidate) => candidate.id === part.id) ?? null;
      drawn.drawn = JSON.stringify(entry);
      drawn.update(entry);
    }
    this.empty.hidden = this.current.parts.length > 0;
    if (!this.editing) this.idInput.value = this.freeId(this.typeSelect.value);
    this.renderList();
    this.json.value = JSON.stringify(this.current, null, 2);
  }

  // ---- The wiring editor ----

  buildEditor() {
    this.list = element('ul', { class: 'board-list' });
    this.typeSelect = element('select', { id: 'board-new-type', 'aria-label': 'Part type', onchange: () => this.fillForm() },
      ...Object.entries(PART_TYPES).map(([type, kind]) => element('option', { value: type, text: kind.title })));
    this.idInput = element('input', { type: 'text', id: 'board-new-id', autocomplete: 'off' });
    this.fields = element('div', { class: 'board-fields' });
    this.formTitle = element('legend', { text: 'Add a part' });
    this.submit = element('button', { type: 'submit', text: 'Add part' });
    this.cancel = element('button', { type: 'button', text: 'Cancel', hidden: true, onclick: () => this.startNew() });
    this.error = element('p', { class: 'board-error', role: 'alert', hidden: true });
    const form = element('form', { class: 'board-form', onsubmit: (event) => { event.preventDefault(); this.submitForm(); } },
      element('fieldset', {}, this.formTitle,
        element('label', { for: 'board-new-type', text: 'Type' }), this.typeSelect,
        element('label', { for: 'board-new-id', text: 'Name' }), this.idInput,
        this.fields,
        element('div', { class: 'board-actions' }, this.submit, this.cancel)));
    this.json = element('textarea', { id: 'board-json', rows: '6', spellcheck: 'false' });
    const jsonBox = element('details', { class: 'board-json' }, element('summary', { text: 'Wiring as JSON' }),
      element('label', { for: 'board-json', text: 'The wiring, kept with the source' }), this.json,
      element('button', { type: 'button', text: 'Use this wiring', onclick: () => this.applyJson() }));
    this.editor = element('details', { class: 'board-editor' }, element('summary', { text: 'Wiring' }), this.list, form, this.error, jsonBox);
    this.fillForm();
    return this.editor;
  }

  renderList() {
    this.list.replaceChildren(...this.current.parts.map((part) => element('li', {},
      element('span', { text: `${part.id} (${PART_TYPES[part.type]?.title ?? part.type}) ${wiredTo(part)}` }),
      element('button', { type: 'button', class: 'board-small', text: 'Edit', 'aria-label': `Edit ${part.id}`, onclick: () => this.startEdit(part.id) }),
      element('button', { type: 'button', class: 'board-small', text: 'Remove', 'aria-label': `Remove ${part.id}`,
        onclick: () => this.changeWiring({ parts: this.current.parts.filter((other) => other.id !== part.id) }) }))));
  }

  // The form's fields for the chosen type, filled from `part` or the defaults.
  fillForm(part = null) {
    const type = part?.type ?? this.typeSelect.value;
    const kind = PART_TYPES[type];
    if (!part) this.idInput.value = this.freeId(type);
    this.fields.replaceChildren();
    for (const field of kind.pins) {
      const id = `board-field-${field.name}`;
      const value = part ? pinsText(part[field.name]) : field.optional ? '' : field.value;
      this.fields.append(element('label', { for: id, text: field.label }),
        element('input', { type: 'text', id, 'data-field': field.name, value, placeholder: field.value, autocomplete: 'off', spellcheck: 'false' }));
    }
    for (const option of kind.options) {
      const id = `board-option-${option.name}`;
      const select = element('select', { id, 'data-option': option.name }, ...option.choices.map((choice) => element('option', { value: choice, text: choice })));
      select.value = part?.[option.name] ?? option.choices[0];
      this.fields.append(element('label', { for: id, text: option.label }), select);
    }
  }

  freeId(type) {
    const base = type === 'seven_segment' ? 'display' : type;
    let id = base;
    for (let n = 2; this.current?.parts.some((part) => part.id === id); ++n) id = `${base}${n}`;
    return id;
  }

  startNew() {
    this.editing = null;
    this.typeSelect.disabled = false;
    this.formTitle.textContent = 'Add a part';
    this.submit.textContent = 'Add part';
    this.cancel.hidden = true;
    this.setError('');
    this.fillForm();
  }

  startEdit(id) {
    const part = this.current.parts.find((entry) => entry.id === id);
    if (!part) return;
    this.editor.open = true;
    this.editing = id;
    this.typeSelect.value = part.type;
    this.typeSelect.disabled = true;
    this.idInput.value = part.id;
    this.formTitle.textContent = `Change ${id}`;
    this.submit.textContent = 'Apply';
    this.cancel.hidden = false;
    this.fillForm(part);
    this.idInput.focus();
  }

  submitForm() {
    const type = this.typeSelect.value;
    const kind = PART_TYPES[type];
    const id = this.idInput.value.trim();
    if (!id) return this.setError('The part needs a name.');
    if (this.current.parts.some((part) => part.id === id && part.id !== this.editing)) return this.setError(`A part is named ${id} already.`);
    if (type === 'terminal' && this.current.parts.some((part) => part.type === 'terminal' && part.id !== this.editing)) {
      return this.setError('The chip has one serial port, and a terminal is on it already.');
    }
    const part = { type, id };
    for (const field of kind.pins) {
      const input = this.fields.querySelector(`[data-field="${field.name}"]`);
      const { value, error } = parsePins(input.value, field);
      if (error) {
        input.focus();
        return this.setError(`${field.label}: ${error}`);
      }
      if (value !== null) part[field.name] = value;
    }
    for (const option of kind.options) part[option.name] = this.fields.querySelector(`[data-option="${option.name}"]`).value;
    const parts = this.editing ? this.current.parts.map((other) => (other.id === this.editing ? part : other)) : [...this.current.parts, part];
    this.startNew();
    this.changeWiring({ parts });
  }

  applyJson() {
    let wiring;
    try {
      wiring = JSON.parse(this.json.value);
    } catch (error) {
      return this.setError(`The wiring is not JSON: ${error.message}`);
    }
    if (!wiring || !Array.isArray(wiring.parts)) return this.setError('The wiring is an object with a "parts" list.');
    this.setError('');
    this.changeWiring(wiring);
  }
}
