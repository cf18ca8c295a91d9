// Encrypted connection requests: the sender's bundle sealed to the addressee's
// identity key with a fresh ephemeral P-256 key. Only the addressee can read it;
// the relay sees the target hash, the ephemeral key, sizes and times. No DOM.
import { b2h, h2b, isHex, validNick } from '../core/bytes.js';
import { aesDec, aesEnc, chatIdFrom, hkdf, pad32, sha256, unpad32 } from '../core/primitives.js';

const REQUEST_INFO = 'quellmar-conn-request-v1';
const REQUEST_AD = new TextEncoder().encode('quellmar-conn-request');
const utf8 = new TextEncoder();
const utf8Strict = new TextDecoder('utf-8', { fatal: true });
const P256 = { name: 'ECDH', namedCurve: 'P-256' };

export const REQUEST_WINDOW_MS = 30000;
export const NICK_MAX = 20;

const subtle = () => globalThis.crypto.subtle;

// The addressee's identity key as 65 raw bytes, or null.
export function ecdhKeyBytes(ecdh) {
  if (typeof ecdh !== 'string') return null;
  const bytes = h2b(ecdh);
  return bytes && bytes.length === 65 ? bytes : null;
}

export async function targetHashOf(keyBytes) {
  return b2h((await sha256(keyBytes)).subarray(0, 16));
}

async function requestKey(publicKeyBytes, privateKey) {
  const peer = await subtle().importKey('raw', publicKeyBytes, P256, false, []);
  const bits = new Uint8Array(await subtle().deriveBits({ name: 'ECDH', public: peer }, privateKey, 256));
  try {
    return await hkdf(bits, REQUEST_INFO, 32);
  } finally {
    bits.fill(0);
  }
}

// One sealed request payload; a new ephemeral key and nonce on every call.
export async function sealConnRequest(theirKeyBytes, myBundle, now) {
  const eph = await subtle().generateKey(P256, false, ['deriveBits']);
  const ephPub = new Uint8Array(await subtle().exportKey('raw', eph.publicKey));
  const key = await requestKey(theirKeyBytes, eph.privateKey);
  const { iv, ct } = await aesEnc(key, pad32(utf8.encode(myBundle)), REQUEST_AD);
  return {
    pType: 'conn_request_enc',
    ephPub: b2h(ephPub),
    iv: b2h(iv),
    ct: b2h(ct),
    targetHash: await targetHashOf(theirKeyBytes),
    ts: now,
  };
}

// The cheap checks made before any decryption: fresh enough and meant for us.
// A request without ts passes the time test.
export function requestAddressedToUs(pay, myTargetHash, now) {
  if (pay.ts !== undefined && pay.ts !== null) {
    const ts = Number(pay.ts);
    if (!Number.isFinite(ts) || Math.abs(now - ts) > REQUEST_WINDOW_MS) return false;
  }
  return typeof myTargetHash === 'string' && myTargetHash !== '' && pay.targetHash === myTargetHash;
}

// Opens a request with the own identity private key. Gives { bundleText, nick,
// peerKey } or throws on anything that does not hold.
export async function openConnRequest(pay, myPrivateKey) {
  if (!isHex(pay.ephPub, 130) || !isHex(pay.iv, 24) || typeof pay.ct !== 'string' || !isHex(pay.ct, pay.ct.length)) {
    throw new Error('malformed request');
  }
  const key = await requestKey(h2b(pay.ephPub), myPrivateKey);
  const padded = await aesDec(key, h2b(pay.iv), h2b(pay.ct), REQUEST_AD);
  const bundleText = utf8Strict.decode(unpad32(padded));
  const bundle = JSON.parse(bundleText);
  if (!bundle || typeof bundle !== 'object' || !isHex(bundle.ecdh, 130)) throw new Error('bad bundle');
  const nick = (bundle.nick === undefined || bundle.nick === null ? 'Onbekend' : String(bundle.nick)).slice(0, NICK_MAX);
  if (!validNick(nick)) throw new Error('bad nickname');
  return { bundleText, nick, peerKey: bundle.ecdh.replace(/\s+/g, '') };
}

// The chat id that conversation setup will derive with this peer, so that the
// room can be joined before the user accepts. Intermediate keys are wiped.
export async function chatIdWithPeer(myPrivateKey, peerKeyHex) {
  const peerBytes = ecdhKeyBytes(peerKeyHex);
  if (!peerBytes) throw new Error('bad peer key');
  const peer = await subtle().importKey('raw', peerBytes, P256, false, []);
  const shared = new Uint8Array(await subtle().deriveBits({ name: 'ECDH', public: peer }, myPrivateKey, 256));
  let master = null;
  let chatKey = null;
  try {
    master = await hkdf(shared, 'quellmar-master-v1', 32);
    chatKey = await hkdf(master, 'quellmar-chat-id-v2', 32);
    return await chatIdFrom(chatKey);
  } finally {
    shared.fill(0);
    master?.fill(0);
    chatKey?.fill(0);
  }
}
