// The work kept between visits: the files (their bytes as Latin-1 text),
// the open tab, the options and the board's wiring, as JSON in the
// browser's local storage, and the same JSON deflated into the URL's
// fragment for a share link. Nothing leaves the browser: a fragment is not
// sent to the server, and the link opens offline.
import { fromBase64Url, toBase64Url } from './file_bytes.js';

const KEY = 'korvax-playground-work';
export const SHARE_PREFIX = '#work=';
const VERSION = 1;

// work: {files: [{name, text}], active, options: {id: value}, wiring}
function pack(work) { return JSON.stringify({ version: VERSION, ...work }); }

// The work in `json`, or null when it is not work of this page.
function unpack(json) {
  try {
    const work = JSON.parse(json);
    const fileOk = (f) => f && typeof f.name === 'string' && typeof f.text === 'string';
    if (work?.version !== VERSION || !Array.isArray(work.files) || work.files.length === 0 || !work.files.every(fileOk)) return null;
    return {
      files: work.files.map((f) => ({ name: f.name, text: f.text })),
      active: Number.isInteger(work.active) && work.active >= 0 && work.active < work.files.length ? work.active : 0,
      options: work.options && typeof work.options === 'object' ? work.options : {},
      wiring: work.wiring ?? null,
    };
  } catch {
    return null;
  }
}

export function storeWork(work) {
  try {
    localStorage.setItem(KEY, pack(work));
    return true;
  } catch {
    return false;  // storage full or refused: the page goes on without it
  }
}

export function storedWork() {
  try {
    return unpack(localStorage.getItem(KEY));
  } catch {
    return null;
  }
}

async function through(stream, bytes) {
  const piped = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(piped).arrayBuffer());
}

export async function shareFragment(work) {
  const deflated = await through(new CompressionStream('deflate-raw'), new TextEncoder().encode(pack(work)));
  return `${SHARE_PREFIX}${toBase64Url(deflated)}`;
}

// The work in a fragment made by shareFragment, or null.
export async function sharedWork(fragment) {
  if (!fragment.startsWith(SHARE_PREFIX)) return null;
  try {
    const bytes = await through(new DecompressionStream('deflate-raw'), fromBase64Url(fragment.slice(SHARE_PREFIX.length)));
    return unpack(new TextDecoder().decode(bytes));
  } catch {
    return null;
  }
}
