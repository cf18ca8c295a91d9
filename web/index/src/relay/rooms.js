// Room names on the relay. No DOM.
import { b2h } from '../core/bytes.js';

export const PRESENCE_ROOM = '__presence__';
const REQUEST_ROOM_PREFIX = '__req__';

// The request room and target hash name a user by the first 16 bytes of the
// SHA-256 of the raw ECDH public key.
export function targetHashFromIdentityHash(identityHash) {
  return b2h(identityHash.subarray(0, 16));
}

export function requestRoom(targetHash) {
  return REQUEST_ROOM_PREFIX + targetHash;
}

// A relay may shorten a room to a prefix marked with "…".
export function incomingRoom(chatHash) {
  return typeof chatHash === 'string' ? chatHash.replace('…', '') : '';
}

// Conversations are matched on the first 8 characters, in both directions, so a
// shortened room still finds its conversation.
export function roomMatches(chatId, incoming) {
  if (typeof chatId !== 'string' || !chatId || !incoming) return false;
  return chatId.startsWith(incoming.slice(0, 8)) || incoming.startsWith(chatId.slice(0, 8));
}

export function findConvForRoom(convs, incoming) {
  if (!incoming) return undefined;
  return convs.find((c) => roomMatches(c.chatId, incoming));
}
