// Bytes, hex text and checks for untrusted text. No DOM: imported by Node tests too.

const HEX_DIGITS = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, '0'));

// Lower-case hex, two digits per byte, no separators.
export function b2h(bytes) {
  let out = '';
  for (let i = 0; i < bytes.length; i++) out += HEX_DIGITS[bytes[i]];
  return out;
}

// Reads pairs from the left after dropping white space; a trailing odd digit is
// dropped. Validates nothing (a non-hex pair reads as parseInt does, NaN as 0):
// callers check the length and use isHex where it matters.
export function h2b(text) {
  if (typeof text !== 'string') return null;
  const clean = text.replace(/\s+/g, '');
  if (clean.length < 2) return null;
  const out = new Uint8Array(clean.length >> 1);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(clean.substr(i * 2, 2), 16);
  return out;
}

// getRandomValues refuses more than 65536 bytes per call.
const RANDOM_CHUNK = 65536;

export function rnd(n) {
  const out = new Uint8Array(n);
  for (let off = 0; off < n; off += RANDOM_CHUNK) {
    globalThis.crypto.getRandomValues(out.subarray(off, Math.min(n, off + RANDOM_CHUNK)));
  }
  return out;
}

const ESCAPES = { '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;', "'": '&#39;', '`': '&#96;' };

// Escapes first, then cuts: an entity at the end may be cut short.
export function san(value, max = 50) {
  if (typeof value !== 'string') return '';
  return value.replace(/[<>&"'`]/g, (c) => ESCAPES[c]).slice(0, max);
}

const NICK_RE = /^[A-Za-z0-9_\-.!~@#+ ]{1,20}$/;

export function validNick(value) {
  return typeof value === 'string' && NICK_RE.test(value);
}

const HEX_RE = /^[0-9a-fA-F]*$/;

export function isHex(value, length) {
  return typeof value === 'string' && value.length === length && HEX_RE.test(value);
}
