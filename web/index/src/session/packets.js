// Sealing and opening of conversation packets: one hash-chain step per packet,
// a post-quantum re-key every KEM_IV packets, replay refusal and gap stepping.
// No DOM: the page glue (conversations.js) shows and sends; Node tests run this
// module against real WebCrypto and the real ML-KEM module.
//
// Receiving is transactional: every step works on copies, and the conversation's
// receive state (chain key, position, own KEM key pairs, the peer's KEM key,
// counters) changes only once a packet has authenticated and unpadded. Anyone on
// the relay can inject packets; a forgery must not be able to move the chain.
import { b2h, h2b, isHex } from '../core/bytes.js';
import { hkdf, ratchet, aesEnc, aesDec, pad32, unpad32, KEM_IV, DECRYPT_FAILED } from '../core/primitives.js';
import { mlOK, kemEncap, kemDecap, kemKeygen } from '../core/mlkem.js';

export { KEM_IV };
export const PACKET_VERSION = 'quellmar-v2';
// Furthest a packet may lie ahead of the receive position. Each skipped number
// costs a chain step, so an unbounded claim would let one packet freeze the page.
export const MAX_GAP = 2000;

export const NO_SEND_CHAIN = 'Geen verbinding. Verbind eerst met je amice.';
export const MISSING_INFO = 'Pakket mist informatie.';
export const NO_RECV_CHAIN = 'Geen ontvangst-keten. Verbind eerst opnieuw.';
export const ALREADY_READ = 'Dit pakket is al gelezen (replay-bescherming).';
export const TOO_FAR_AHEAD = 'Pakket ligt te ver vooruit — verbind opnieuw.';

const KEM_CT_HEX = 2176;
const KEM_PUB_HEX = 2368;
const IV_HEX = 24;
// Smallest sealed packet: one padded block plus the tag.
const MIN_CT_HEX = (32 + 16) * 2;
const HEX_RE = /^[0-9a-fA-F]+$/;

const utf8 = new TextEncoder();
const utf8Decoder = new TextDecoder();

const wipe = (bytes) => {
  if (bytes instanceof Uint8Array) bytes.fill(0);
};

// An error whose text the paste box shows but the receive queue keeps to itself:
// a packet that does not authenticate may be a forgery or noise on the relay.
function quietError(text) {
  const err = new Error(text);
  err.quiet = true;
  return err;
}

export const additionalData = (seq, type) => utf8.encode(`quellmar:${seq}:${type}`);

function encodePayload(payload, type) {
  return utf8.encode(type === 'text' ? String(payload) : JSON.stringify(payload));
}

// Own ratchet key pairs: the newest is `myRatchetKEM`, the one before it is kept
// as `_prevRatchetKEM` so that a re-key encapsulated to it while our own re-key
// was on its way still pairs.
function rememberOwnPair(c, pair) {
  const dropped = c._prevRatchetKEM;
  c._prevRatchetKEM = c.myRatchetKEM ?? null;
  c.myRatchetKEM = pair;
  if (dropped && dropped !== c._prevRatchetKEM && dropped !== pair) wipe(dropped.secretKey);
}

// Seals one packet (steps 1-8 of sending); the caller shows and sends it.
// Calls for one conversation must not overlap (see createOrder).
export async function sealPacket(c, payload, type = 'text', { nonces } = {}) {
  if (!c.sendChainKey || c._ended) throw new Error(NO_SEND_CHAIN);
  const seq = c.sendSeq;
  let kemCt = null;
  let kemPub = null;
  let kemSecret = null;
  if (mlOK() && c.peerMLKEM && seq > 0 && seq % KEM_IV === 0) {
    const enc = await kemEncap(c.peerMLKEM);
    if (enc) {
      kemCt = enc.ct;
      kemSecret = enc.ss;
      c.kemCnt = (c.kemCnt || 0) + 1;
    }
    const pair = kemKeygen();
    if (pair) {
      rememberOwnPair(c, pair);
      kemPub = b2h(pair.publicKey);
    }
  }
  if (!c.sendChainKey) {
    wipe(kemSecret);
    throw new Error(NO_SEND_CHAIN);
  }
  const chainKey = c.sendChainKey;
  const { nextCK, msgKey } = await ratchet(chainKey, kemSecret);
  if (c._ended || c.sendChainKey !== chainKey) {
    // Ended (or another seal ran) while we waited: the new keys must not outlive it.
    wipe(nextCK);
    wipe(msgKey);
    throw new Error(NO_SEND_CHAIN);
  }
  c.sendChainKey = nextCK;
  c.sendSeq = seq + 1;

  const padded = pad32(encodePayload(payload, type));
  const { iv, ct } = await aesEnc(msgKey, padded, additionalData(seq, type));
  wipe(padded);
  const ivHex = b2h(iv);
  if (nonces) await nonces.add(`s:${seq}:${ivHex.slice(0, 8)}`);

  const pkt = { v: PACKET_VERSION, type, seq, iv: ivHex, ct: b2h(ct) };
  if (kemCt) pkt.kemCt = kemCt;
  if (kemPub) pkt.kemPub = kemPub;
  c.tagsCnt = (c.tagsCnt || 0) + 1;
  return { pkt, json: JSON.stringify(pkt), seq, pq: Boolean(kemCt) };
}

// The packet's members, checked at the boundary. Malformed hex fails as an
// authentication failure would; a malformed kemCt or kemPub is ignored.
function readPacket(k) {
  if (!k || typeof k !== 'object' || Array.isArray(k)) throw new Error(MISSING_INFO);
  const type = k.type ?? 'text';
  const { seq, iv, ct } = k;
  if (typeof iv !== 'string' || !iv || typeof ct !== 'string' || !ct || !Number.isInteger(seq)) {
    throw new Error(MISSING_INFO);
  }
  if (typeof type !== 'string') throw new Error(MISSING_INFO);
  const wellFormed = isHex(iv, IV_HEX) && ct.length % 2 === 0 && ct.length >= MIN_CT_HEX && HEX_RE.test(ct);
  return {
    type,
    seq,
    iv,
    ct,
    wellFormed,
    kemCt: isHex(k.kemCt, KEM_CT_HEX) ? k.kemCt : null,
    kemPub: isHex(k.kemPub, KEM_PUB_HEX) ? k.kemPub : null,
    replayed: k.replayed === true,
  };
}

// The receive chains a packet may continue: the current one and, after a re-key
// whose key pair is not yet known, the alternatives for the other key pairs.
function receiveCandidates(c) {
  return [{ ck: c.recvChainKey, pair: c._recvPair ?? null }, ...(c._recvAlt ?? [])];
}

// Steps a copy of ck from position `from` over the gap to seq and opens the packet.
// Gives the chain key at seq (for a re-key), the plain next chain key and the plaintext.
async function openOnChain(ck0, from, p, iv, ct) {
  let ck = Uint8Array.from(ck0);
  try {
    for (let s = from; s < p.seq; s++) {
      const next = await hkdf(ck, 'chain', 32);
      wipe(ck);
      ck = next;
    }
    const atSeq = Uint8Array.from(ck);
    const { nextCK, msgKey } = await ratchet(ck, null);
    try {
      const padded = await aesDec(msgKey, iv, ct, additionalData(p.seq, p.type));
      const plain = unpad32(padded);
      wipe(padded);
      return { atSeq, nextCK, plain };
    } catch (err) {
      wipe(atSeq);
      wipe(nextCK);
      throw err;
    }
  } finally {
    wipe(ck);
  }
}

// Next receive chains after an authenticated re-key packet: one per key pair we
// may have been encapsulated to (newest own, previous own, identity), in that
// order. The message key of the re-key packet did not depend on the choice; the
// next packet that authenticates tells which one the sender used.
async function rekeyCandidates(c, atSeq, kemCt, identityKEM) {
  const pairs = [c.myRatchetKEM, c._prevRatchetKEM, identityKEM].filter((pair) => pair?.secretKey?.length);
  // Copies taken now: a re-key of our own may wipe a dropped pair meanwhile.
  const keyed = pairs.map((pair) => ({ pair, sk: Uint8Array.from(pair.secretKey) }));
  const out = [];
  for (const { pair, sk } of keyed) {
    const ss = await kemDecap(kemCt, sk);
    wipe(sk);
    if (!ss) continue;
    const { nextCK, msgKey } = await ratchet(Uint8Array.from(atSeq), ss);
    wipe(msgKey);
    out.push({ ck: nextCK, pair });
  }
  return out;
}

// A pair the peer encapsulated to proves it has seen that public key; it never
// goes back to an older one, so the older own pair can go. The used pair stays
// until our own re-keys replace it: the peer encapsulates to the newest public
// key it has opened, and that may be this one again.
function usePair(c, pair) {
  if (pair && pair === c.myRatchetKEM && c._prevRatchetKEM) {
    wipe(c._prevRatchetKEM.secretKey);
    c._prevRatchetKEM = null;
  }
}

function dropCandidates(c) {
  for (const cand of receiveCandidates(c)) wipe(cand.ck);
  c._recvAlt = [];
  c._recvPair = null;
}

// Opens one packet (steps 1-12 of receiving, without showing it). Gives null when
// the packet is to be dropped without a word, else { type, seq, text | meta, pq }.
// Throws an Error with the text to show; err.quiet marks failures that only the
// paste box reports. Calls for one conversation must not overlap.
//
// reportReplay (the paste box): a packet read before is refused with its text even
// when it lies behind the receive position, where a relay copy is dropped quietly.
export async function openPacket(c, k, { nonces, identityKEM = null, reportReplay = false } = {}) {
  const p = readPacket(k);
  if (!c.recvChainKey || c._ended) throw new Error(NO_RECV_CHAIN);
  const nonceKey = `r:${p.seq}:${p.iv.slice(0, 8)}`;
  const seen = Boolean(nonces) && (p.seq >= c.recvSeq || reportReplay) && (await nonces.has(nonceKey));
  if (p.seq < c.recvSeq && !seen) return null;
  if (seen) {
    if (p.replayed) return null;
    c.repCnt = (c.repCnt || 0) + 1;
    throw new Error(ALREADY_READ);
  }
  if (p.seq - c.recvSeq > MAX_GAP) throw quietError(TOO_FAR_AHEAD);
  if (!p.wellFormed) throw quietError(DECRYPT_FAILED);

  const iv = h2b(p.iv);
  const ct = h2b(p.ct);
  const from = c.recvSeq;
  let opened = null;
  let chosen = null;
  let firstError = null;
  for (const cand of receiveCandidates(c)) {
    try {
      opened = await openOnChain(cand.ck, from, p, iv, ct);
      chosen = cand;
      break;
    } catch (err) {
      firstError ??= err;
    }
  }
  if (!opened) {
    firstError.quiet = true;
    throw firstError;
  }

  const { atSeq, nextCK, plain } = opened;
  let next = [];
  try {
    if (p.kemCt) next = await rekeyCandidates(c, atSeq, p.kemCt, identityKEM);
  } finally {
    wipe(atSeq);
  }
  const pq = next.length > 0;
  if (pq) wipe(nextCK);
  else next = [{ ck: nextCK, pair: null }];

  if (c._ended || !c.recvChainKey || c.recvSeq !== from) {
    for (const cand of next) wipe(cand.ck);
    return null;
  }
  // Commit.
  usePair(c, chosen.pair);
  dropCandidates(c);
  c.recvChainKey = next[0].ck;
  c._recvPair = next[0].pair;
  c._recvAlt = next.slice(1);
  c.recvSeq = p.seq + 1;
  if (p.kemPub) c.peerMLKEM = p.kemPub;
  if (pq) c.kemCnt = (c.kemCnt || 0) + 1;
  if (nonces) await nonces.add(nonceKey);
  c.tagsCnt = (c.tagsCnt || 0) + 1;

  const text = utf8Decoder.decode(plain);
  if (p.type === 'text') return { type: 'text', seq: p.seq, text, pq };
  return { type: 'file', seq: p.seq, meta: JSON.parse(text), pq };
}

// Zeroes every key a conversation holds; called when it ends. Work still in
// flight sees `_ended` and drops what it derives.
export function wipeConversationKeys(c) {
  c._ended = true;
  wipe(c.sendChainKey);
  for (const cand of receiveCandidates(c)) wipe(cand.ck);
  c._recvAlt = [];
  c._recvPair = null;
  wipe(c.myRatchetKEM?.secretKey);
  wipe(c._prevRatchetKEM?.secretKey);
  c.myRatchetKEM = null;
  c._prevRatchetKEM = null;
}

// Per-key promise chains: a task starts once every earlier task for the same key
// has settled. A key's entry disappears when its chain runs empty.
export function createOrder() {
  const tails = new Map();
  return function inOrder(key, task) {
    const before = tails.get(key) ?? Promise.resolve();
    const result = before.then(() => task());
    const tail = result.then(
      () => {},
      () => {},
    );
    tails.set(key, tail);
    tail.then(() => {
      if (tails.get(key) === tail) tails.delete(key);
    });
    return result;
  };
}
