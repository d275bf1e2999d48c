// Source files are bytes, as the assembler reads them. The editor shows each
// byte as the Latin-1 character of the same number (00h-FFh), so every file
// loads and saves without loss. A character beyond Latin-1 typed or pasted
// into the editor is written as its UTF-8 bytes, shown as their Latin-1
// characters. An unchanged file is assembled as the bytes it was loaded
// with; an edited one ends every line with the line end its first line had
// (LF, CRLF or CR), since the editor keeps lines, not their ends.

const CHUNK = 8192;

const ascii = new TextDecoder('utf-8');

// The Latin-1 text of `bytes` (a Uint8Array): one character per byte. Bytes
// below 80h are the same in UTF-8, whose decoder is the fastest at hand.
export function bytesToText(bytes) {
  let high = false;
  for (let i = 0; i < bytes.length && !high; i++) high = bytes[i] > 0x7f;
  if (!high) return ascii.decode(bytes);
  let text = '';
  for (let i = 0; i < bytes.length; i += CHUNK) text += String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK));
  return text;
}

// The bytes of `text`: a character up to U+00FF is its byte; any other (only
// text that did not pass the editor's input rule) its UTF-8 bytes.
export function textToBytes(text) {
  if (!BEYOND_LATIN1.test(text)) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }
  return textToBytes(toByteCharacters(text));
}

export const BEYOND_LATIN1 = /[^\u0000-\u00ff]/u;
const BEYOND_LATIN1_ALL = /[^\u0000-\u00ff]/gu;
const utf8 = new TextEncoder();

// `text` with every character beyond Latin-1 replaced by the characters of
// its UTF-8 bytes ("€" becomes the three characters of E2 82 AC).
export function toByteCharacters(text) {
  return text.replace(BEYOND_LATIN1_ALL, (character) => bytesToText(utf8.encode(character)));
}

// The line end of the first line of `text`, '\n' when there is none.
export function lineEndOf(text) {
  const at = text.search(/[\r\n]/);
  if (at < 0) return '\n';
  return text[at] === '\n' ? '\n' : text[at + 1] === '\n' ? '\r\n' : '\r';
}

export const LINE_END_NAMES = { '\n': 'LF', '\r\n': 'CRLF', '\r': 'CR' };

// What the page tells about a file's bytes: its line ends, whether they are
// mixed, a byte-order mark, bytes from 80h up.
export function describeBytes(text) {
  const parts = [];
  const ends = new Set(text.match(/\r\n|\r|\n/g) ?? []);
  if (ends.size > 1) parts.push(`mixed line ends (${[...ends].map((e) => LINE_END_NAMES[e]).join(', ')}); an edit writes ${LINE_END_NAMES[lineEndOf(text)]} throughout`);
  else parts.push(`line ends ${LINE_END_NAMES[lineEndOf(text)]}`);
  if (text.startsWith('\u00ef\u00bb\u00bf')) parts.push('starts with the UTF-8 byte-order mark EF BB BF (shown as ï»¿)');
  const high = text.match(/[\u0080-\u00ff]/g)?.length ?? 0;
  if (high > 0) parts.push(`${high} byte${high === 1 ? '' : 's'} from 80h up, shown as Latin-1 characters`);
  return parts.join('; ');
}

// base64url without padding, for the share link.
export function toBase64Url(bytes) {
  return btoa(bytesToText(bytes)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function fromBase64Url(text) {
  return textToBytes(atob(text.replace(/-/g, '+').replace(/_/g, '/')));
}
