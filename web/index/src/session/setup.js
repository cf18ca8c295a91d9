// Key schedule of a conversation: from the own ECDH key pair and the peer's
// public key alone, both sides derive the same master key, direction chains,
// starting sequence number, chat id and safety numbers. No DOM.
import { h2b } from '../core/bytes.js';
import { hkdf, safetyNums, chatIdFrom } from '../core/primitives.js';

export const BAD_ADDRESS = 'Ongeldig adres. Heb je het volledige adres geplakt?';
export const KX_PQ = 'ECDH P-256 + ML-KEM-768';
export const KX_CLASSIC = 'ECDH P-256';

const wipe = (bytes) => {
  if (bytes instanceof Uint8Array) bytes.fill(0);
};

// The pasted text as a bundle: a JSON object, or else the whole text as a bare key.
// Gives the bundle, the key text (white space removed) and its 65 bytes.
export function readPeerAddress(text) {
  let bundle = null;
  try {
    const parsed = JSON.parse(text);
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) bundle = parsed;
  } catch {
    // not JSON: a bare key
  }
  if (!bundle) bundle = { ecdh: text };
  if (typeof bundle.ecdh !== 'string') throw new Error(BAD_ADDRESS);
  const keyText = bundle.ecdh.replace(/\s+/g, '');
  const keyBytes = h2b(keyText);
  if (!keyBytes || keyBytes.length !== 65) throw new Error(BAD_ADDRESS);
  return { bundle, keyText, keyBytes };
}

// The side whose raw public key is smaller at the first differing byte is the
// initiator; equal keys (a conversation with oneself) make the responder.
export function isInitiator(ownRaw, peerRaw) {
  for (let i = 0; i < Math.min(ownRaw.length, peerRaw.length); i++) {
    if (ownRaw[i] !== peerRaw[i]) return ownRaw[i] < peerRaw[i];
  }
  return false;
}

// Everything a conversation needs from the key agreement. The shared secret and
// the master key are wiped before this returns, whatever happens.
export async function deriveConversation(ownPrivateKey, ownRaw, peerRaw) {
  const subtle = globalThis.crypto.subtle;
  const peerKey = await subtle.importKey('raw', peerRaw, { name: 'ECDH', namedCurve: 'P-256' }, false, []);
  let shared = null;
  let master = null;
  let chatKey = null;
  let seqBytes = null;
  let chainA = null;
  let chainB = null;
  let done = false;
  try {
    shared = new Uint8Array(await subtle.deriveBits({ name: 'ECDH', public: peerKey }, ownPrivateKey, 256));
    master = await hkdf(shared, 'quellmar-master-v1', 32);
    const numbers = await safetyNums(master);
    const initiator = isInitiator(ownRaw, peerRaw);
    chainA = await hkdf(master, 'quellmar-chain-A-v2', 32);
    chainB = await hkdf(master, 'quellmar-chain-B-v2', 32);
    chatKey = await hkdf(master, 'quellmar-chat-id-v2', 32);
    seqBytes = await hkdf(master, 'quellmar-seq-init-v1', 2);
    const startSeq = ((seqBytes[0] << 8) | seqBytes[1]) & 0x7fff;
    const chatId = await chatIdFrom(chatKey);
    done = true;
    return {
      initiator,
      sendChainKey: initiator ? chainA : chainB,
      recvChainKey: initiator ? chainB : chainA,
      startSeq,
      chatId,
      safetyNums: numbers,
    };
  } finally {
    wipe(shared);
    wipe(master);
    wipe(chatKey);
    wipe(seqBytes);
    if (!done) {
      wipe(chainA);
      wipe(chainB);
    }
  }
}
