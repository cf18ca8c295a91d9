// Crypto building blocks over WebCrypto. No DOM: imported by Node tests too.
// Every function is frozen and module bindings cannot be reassigned, so no other
// page code can swap them out; the platform methods are captured at load so that
// a later change to crypto.subtle does not reach them either.
import { b2h, rnd } from './bytes.js';

const subtle = globalThis.crypto?.subtle;
const bind = (name) => (subtle ? subtle[name].bind(subtle) : () => Promise.reject(new Error('WebCrypto ontbreekt')));
const importKey = bind('importKey');
const deriveBits = bind('deriveBits');
const digest = bind('digest');
const encrypt = bind('encrypt');
const decrypt = bind('decrypt');

const utf8 = new TextEncoder();
const ZERO_SALT = new Uint8Array(32);

export const KEM_IV = 8;
export const DECRYPT_FAILED = 'Ontsleutelen mislukt — controleer of je het goede pakket hebt geplakt.';
export const BAD_PADDING = 'Ongeldige padding';
export const CORRUPT_PADDING = 'Padding corrupt';

const wipe = (...arrays) => {
  for (const a of arrays) if (a) a.fill(0);
};

function expectLength(bytes, length, what) {
  if (!(bytes instanceof Uint8Array) || bytes.length !== length) {
    throw new Error(`${what}: ${length} bytes verwacht`);
  }
}

// HKDF-SHA-256 with an explicit salt and info bytes; the key is imported
// non-extractable for this one call and not wiped (callers wipe their own).
async function hkdfRaw(keyBytes, salt, info, length) {
  const key = await importKey('raw', keyBytes, 'HKDF', false, ['deriveBits']);
  const bits = await deriveBits({ name: 'HKDF', hash: 'SHA-256', salt, info }, key, length * 8);
  return new Uint8Array(bits);
}

async function hkdf(keyBytes, info, length = 32) {
  return hkdfRaw(keyBytes, ZERO_SALT, utf8.encode(info), length);
}

async function sha256(bytes) {
  return new Uint8Array(await digest('SHA-256', bytes));
}

// One step of a chain. A KEM secret changes the next chain key only, never the
// message key of the step that brings it in. ck and kem are wiped.
async function ratchet(ck, kem) {
  let material = null;
  try {
    expectLength(ck, 32, 'ratchet');
    if (kem) expectLength(kem, 32, 'ratchet');
    material = kem ? new Uint8Array(64) : ck;
    if (kem) {
      material.set(ck, 0);
      material.set(kem, 32);
    }
    const nextCK = await hkdf(material, kem ? 'kem-ratchet' : 'chain', 32);
    const msgKey = await hkdf(ck, 'msg', 32);
    return { nextCK, msgKey };
  } finally {
    wipe(ck, kem, material);
  }
}

// AES-256-GCM with a given IV; the message key is wiped right after import.
async function gcmSeal(msgKey, iv, plaintext, ad) {
  let key;
  try {
    key = await importKey('raw', msgKey, { name: 'AES-GCM' }, false, ['encrypt']);
  } finally {
    wipe(msgKey);
  }
  const params = { name: 'AES-GCM', iv, tagLength: 128 };
  if (ad) params.additionalData = ad;
  return new Uint8Array(await encrypt(params, key, plaintext));
}

async function aesEnc(msgKey, plaintext, ad) {
  const iv = rnd(12);
  const ct = await gcmSeal(msgKey, iv, plaintext, ad);
  return { iv, ct };
}

async function aesDec(msgKey, iv, ct, ad) {
  let key;
  try {
    key = await importKey('raw', msgKey, { name: 'AES-GCM' }, false, ['decrypt']);
  } finally {
    wipe(msgKey);
  }
  const params = { name: 'AES-GCM', iv, tagLength: 128 };
  if (ad) params.additionalData = ad;
  try {
    return new Uint8Array(await decrypt(params, key, ct));
  } catch {
    throw new Error(DECRYPT_FAILED);
  }
}

// Eight groups of five digits: bytes 4i..4i+2 of SHA-256 as a 24-bit number mod 100000.
async function safetyNums(bytes) {
  const h = await sha256(bytes);
  const groups = [];
  for (let i = 0; i < 8; i++) {
    const n = (h[4 * i] << 16) | (h[4 * i + 1] << 8) | h[4 * i + 2];
    groups.push(String(n % 100000).padStart(5, '0'));
  }
  return groups;
}

async function chatIdFrom(k) {
  const copy = Uint8Array.from(k);
  try {
    return b2h(await hkdf(copy, 'quellmar-chat-id-v2', 32));
  } finally {
    wipe(copy);
  }
}

// PKCS#7-style padding to 32-byte blocks; a full block gets a whole extra block.
function pad32(data) {
  const p = 32 - (data.length % 32);
  const out = new Uint8Array(data.length + p);
  out.set(data, 0);
  out.fill(p, data.length);
  return out;
}

function unpad32(data) {
  const p = data.length ? data[data.length - 1] : 0;
  if (p < 1 || p > 32) throw new Error(BAD_PADDING);
  if (p > data.length) throw new Error(CORRUPT_PADDING);
  for (let i = data.length - p; i < data.length; i++) {
    if (data[i] !== p) throw new Error(CORRUPT_PADDING);
  }
  return data.slice(0, data.length - p);
}

const fixed = (fn) => Object.freeze(fn);

const hkdfFixed = fixed(hkdf);
const sha256Fixed = fixed(sha256);
const ratchetFixed = fixed(ratchet);
const aesEncFixed = fixed(aesEnc);
const aesDecFixed = fixed(aesDec);
const safetyNumsFixed = fixed(safetyNums);
const chatIdFromFixed = fixed(chatIdFrom);
const pad32Fixed = fixed(pad32);
const unpad32Fixed = fixed(unpad32);

export {
  hkdfFixed as hkdf,
  sha256Fixed as sha256,
  ratchetFixed as ratchet,
  aesEncFixed as aesEnc,
  aesDecFixed as aesDec,
  safetyNumsFixed as safetyNums,
  chatIdFromFixed as chatIdFrom,
  pad32Fixed as pad32,
  unpad32Fixed as unpad32,
};

// The nine primitives as one frozen record, for code that wants them together.
export const primitives = Object.freeze({
  hkdf: hkdfFixed,
  sha256: sha256Fixed,
  ratchet: ratchetFixed,
  aesEnc: aesEncFixed,
  aesDec: aesDecFixed,
  safetyNums: safetyNumsFixed,
  chatIdFrom: chatIdFromFixed,
  pad32: pad32Fixed,
  unpad32: unpad32Fixed,
});

// Lower-level forms with explicit salt / IV, exposed for the vector tests.
export const hkdfWithSalt = fixed(hkdfRaw);
export const aesSealWithIv = fixed(gcmSeal);
