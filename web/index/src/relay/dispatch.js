// Every inbound relay message: online counter, presence list, connection
// requests, conversation packets (buffered while their conversation is missing),
// and the flush notice that ends the session.
import { identity } from '../core/identity-state.js';
import { convs, queueDecrypt } from '../session/conversations.js';
import { renderPresenceDebounced } from '../screens/presence.js';
import { relayState } from './state.js';
import { isPlainObject, packetFromRelay } from './wire.js';
import { expirePresence, readPresence } from './presence-entries.js';
import { findConvForRoom, incomingRoom } from './rooms.js';
import { EarlyPacketBuffer } from './early-packets.js';
import { receiveConnRequest } from './conn-requests.js';
import { startFlushCountdown, updateOnlineFromWS } from './stats.js';
import { onRelayFlush, showFlushClosingOverlay } from './flush.js';

const earlyPackets = new EarlyPacketBuffer();

const isNumber = (v) => typeof v === 'number' && Number.isFinite(v);
const nonEmpty = (v) => typeof v === 'string' && v !== '';

export function bufferEarlyPacket(hash, msg) {
  earlyPackets.add(hash, msg);
}

// A new conversation takes the packets that arrived for its room before it existed.
export function replayBuffered(conv) {
  for (const pkt of earlyPackets.take(conv.chatId)) queueDecrypt(conv, pkt);
}

function onPacket(msg) {
  const pay = msg.payload;
  if (!isPlainObject(pay)) return;
  if (pay.pType === 'presence') {
    const seen = readPresence(pay, identity.myNick, Date.now());
    if (seen?.remove !== undefined) {
      relayState.presenceMap.delete(seen.remove);
      renderPresenceDebounced();
    } else if (seen?.entry) {
      relayState.presenceMap.set(seen.entry.nick, seen.entry);
      renderPresenceDebounced();
    }
    return;
  }
  if (pay.pType === 'conn_request_enc') {
    if (nonEmpty(pay.ephPub) && nonEmpty(pay.iv) && nonEmpty(pay.ct) && nonEmpty(pay.targetHash)) receiveConnRequest(pay);
    return;
  }
  // The unencrypted request form and every other kind with a pType are ignored.
  if (pay.pType) return;
  const incoming = incomingRoom(msg.chatHash);
  const conv = findConvForRoom(convs, incoming);
  if (!conv) {
    bufferEarlyPacket(incoming, msg);
    return;
  }
  queueDecrypt(conv, packetFromRelay(msg));
}

export function onRelayMsg(msg) {
  if (!isPlainObject(msg)) return;
  if (isNumber(msg.online)) updateOnlineFromWS(msg.online);
  if (msg.type === 'joined' && isNumber(msg.peers)) updateOnlineFromWS(msg.online ? msg.online : msg.peers);
  switch (msg.type) {
    case 'packet':
      onPacket(msg);
      break;
    case 'peer_left':
      relayState.presenceMap.delete(msg.nick);
      renderPresenceDebounced();
      if (isNumber(msg.peers)) updateOnlineFromWS(msg.peers);
      break;
    case 'peer_joined':
      if (isNumber(msg.peers)) updateOnlineFromWS(msg.peers);
      break;
    case 'flush':
      if (msg.next) startFlushCountdown(msg.next);
      onRelayFlush();
      // The relay closes the link within seconds: no reconnect after that.
      relayState.relayWant = false;
      showFlushClosingOverlay();
      break;
    default:
      break;
  }
}

// Runs every 5 s for the page's life.
export function expirePresenceEntries() {
  if (expirePresence(relayState.presenceMap, Date.now())) renderPresenceDebounced();
}
