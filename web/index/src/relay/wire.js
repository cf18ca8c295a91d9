// Relay messages as they go on the wire, and the checks on what comes back.
// No DOM: built and read here, sent and dispatched by the link.
import { b2h } from '../core/bytes.js';
import { PRESENCE_ROOM } from './rooms.js';

const PAD_GRAIN = 512;
// Characters the padding member adds besides its letters: , "_p" : and two quotes.
const PAD_MEMBER_OVERHEAD = 8;
const SENT_PACKET_MEMBERS = ['iv', 'ct', 'type', 'kemCt', 'kemPub'];

export const PACKET_VERSION = 'quellmar-v2';

// Payload of a conversation packet, padded so that its JSON text is a multiple of
// 512 characters (all ASCII): an observer learns sizes only in that grain.
export function paddedPayload(pkt) {
  const payload = {};
  for (const key of SENT_PACKET_MEMBERS) {
    if (pkt[key] !== undefined && pkt[key] !== null) payload[key] = pkt[key];
  }
  const base = JSON.stringify(payload).length;
  const target = Math.max(PAD_GRAIN, Math.ceil((base + 10) / PAD_GRAIN) * PAD_GRAIN);
  payload._p = 'a'.repeat(target - base - PAD_MEMBER_OVERHEAD);
  return payload;
}

export function joinMessage(room, nick) {
  return JSON.stringify({ type: 'join', chatHash: room, nick });
}

// The request sender names the addressee's room in `room`, without a nickname.
export function requestJoinMessage(room) {
  return JSON.stringify({ type: 'join', room });
}

export function packetMessage(room, seq, payload) {
  return JSON.stringify({ type: 'packet', chatHash: room, seq, payload });
}

export function conversationPacketMessage(chatId, pkt) {
  return packetMessage(chatId, pkt.seq, paddedPayload(pkt));
}

// Presence carries only the ECDH key and the nickname: discovery needs no more.
export function presencePayload({ nick, bundle, identityHash, now }) {
  let shared = bundle;
  try {
    const parsed = JSON.parse(bundle);
    shared = JSON.stringify({ ecdh: parsed.ecdh, nick: parsed.nick });
  } catch {
    // An unreadable bundle goes out as it is.
  }
  const avatarHint = identityHash ? b2h(identityHash.subarray(0, 8)) : '';
  return { pType: 'presence', nick, bundle: shared, avatarHint, ts: now };
}

export function presenceMessage(args) {
  return packetMessage(PRESENCE_ROOM, args.now, presencePayload(args));
}

export function invisiblePresenceMessage(nick, now) {
  return packetMessage(PRESENCE_ROOM, now, { pType: 'presence', nick, invisible: true, ts: now });
}

// Rebuilds the packet from a relay message: defaults first, then every member of
// the payload over them (spread, so a "__proto__" member stays a plain member).
export function packetFromRelay(msg) {
  const pay = msg.payload;
  return { v: PACKET_VERSION, type: pay.type || 'text', seq: msg.seq, ...pay };
}

export function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}
