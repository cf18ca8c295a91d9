// The relay link: one WebSocket while the user wants it, room joins, conversation
// packets with their padding, and the presence announcement.
import { identity } from '../core/identity-state.js';
import { convs } from '../session/conversations.js';
import { showToast } from '../screens/toast.js';
import { renderPresence } from '../screens/presence.js';
import { relayAddresses, relayState, socketOpen, whenRelayConfigured } from './state.js';
import { conversationPacketMessage, joinMessage, presenceMessage } from './wire.js';
import { PRESENCE_ROOM, requestRoom, targetHashFromIdentityHash } from './rooms.js';
import { setRelayUI } from './status-ui.js';
import { showRelayConfigTip } from './config-tip.js';
import { fetchStats } from './stats.js';
import { showFlushClosingOverlay, FLUSH_OVERLAY_ID } from './flush.js';
import { onRelayMsg } from './dispatch.js';

export { relayState } from './state.js';

const RETRY_AFTER_ERROR_MS = 2000;
const RETRY_AFTER_CLOSE_MS = 1000;
const RETRY_AFTER_CLOSE_ONION_MS = 4000;
const GOING_AWAY = 1001;

function scheduleReconnect(ms) {
  clearTimeout(relayState.reconnectTimer);
  relayState.reconnectTimer = setTimeout(() => {
    relayState.reconnectTimer = null;
    connectRelay();
  }, ms);
}

function cancelReconnect() {
  clearTimeout(relayState.reconnectTimer);
  relayState.reconnectTimer = null;
}

function clearLinkRooms() {
  relayState.joinedRooms.clear();
  relayState.presenceMap.clear();
  renderPresence();
}

export function connectRelay() {
  const addr = relayAddresses();
  if (!addr) {
    // The configuration step is still answering; go on once it has.
    whenRelayConfigured().then(connectRelay);
    return;
  }
  if (!addr.RELAY_WS) {
    showToast('Geen relay geconfigureerd.\nOffline modus: kopieer pakketten handmatig.');
    relayState.relayWant = false;
    showRelayConfigTip();
    return;
  }
  const current = relayState.relayWS;
  if (current && (current.readyState === 0 || current.readyState === 1)) return;
  if (!relayState.relayWant) return;
  setRelayUI('con');
  let ws;
  try {
    ws = new WebSocket(addr.RELAY_WS);
  } catch {
    setRelayUI('err');
    if (relayState.relayWant) scheduleReconnect(RETRY_AFTER_ERROR_MS);
    return;
  }
  relayState.relayWS = ws;
  ws.addEventListener('open', () => onOpen(ws));
  ws.addEventListener('message', (event) => onMessage(ws, event));
  ws.addEventListener('close', (event) => onClose(ws, event));
  ws.addEventListener('error', () => onError(ws));
}

// A socket that is no longer the current one (dropped by a switch-off, with a
// newer one since) must not touch the newer link.
const isCurrent = (ws) => ws === relayState.relayWS;

function onOpen(ws) {
  if (!isCurrent(ws)) return;
  relayState.relayOn = true;
  setRelayUI('on');
  const rooms = new Set(convs.filter((c) => c.connected && c.chatId).map((c) => c.chatId));
  for (const room of rooms) relayJoin(room);
  joinOwnRequestRoom(ws);
  broadcastPresence();
  if (relayAddresses().IS_ONION) showToast('[TOR] Verbonden via Tor — maximale anonimiteit', '', '#581c87');
  else fetchStats();
}

const IDENTITY_WAIT_STEP_MS = 200;
const IDENTITY_WAIT_STEPS = 100;

// The link can open before the identity of this page load exists: join the
// request room as soon as it does, as long as this socket is still the link.
function joinOwnRequestRoom(ws, step = 0) {
  if (!isCurrent(ws) || !relayState.relayOn) return;
  if (identity.myIdentityHash) {
    relayJoinOnce(requestRoom(targetHashFromIdentityHash(identity.myIdentityHash)));
  } else if (step < IDENTITY_WAIT_STEPS) {
    setTimeout(() => joinOwnRequestRoom(ws, step + 1), IDENTITY_WAIT_STEP_MS);
  }
}

function onMessage(ws, event) {
  if (!isCurrent(ws)) return;
  try {
    onRelayMsg(JSON.parse(event.data));
  } catch {
    // A frame that does not parse, or whose handling throws, is dropped.
  }
}

function onClose(ws, event) {
  if (!isCurrent(ws) && relayState.relayWant) return;
  relayState.relayOn = false;
  clearLinkRooms();
  if (event.code === GOING_AWAY || !relayState.relayWant) {
    // Flush or switch-off: the session ends; the overlay reloads the page.
    relayState.relayWant = false;
    cancelReconnect();
    setRelayUI('off');
    if (!document.getElementById(FLUSH_OVERLAY_ID)) showFlushClosingOverlay();
    return;
  }
  setRelayUI('con');
  scheduleReconnect(relayAddresses().IS_ONION ? RETRY_AFTER_CLOSE_ONION_MS : RETRY_AFTER_CLOSE_MS);
}

function onError(ws) {
  if (!isCurrent(ws)) return;
  relayState.relayOn = false;
  setRelayUI('err');
  if (relayAddresses().IS_ONION) showToast('[TOR] .onion verbinding mislukt. Gebruik Tor Browser.', '', '#7c3aed');
  if (relayState.relayWant) scheduleReconnect(RETRY_AFTER_ERROR_MS);
}

export function disconnectRelay() {
  relayState.relayWant = false;
  try {
    relayState.relayWS?.close();
  } catch {
    // Already closed.
  }
  relayState.relayWS = null;
  relayState.relayOn = false;
  cancelReconnect();
  clearLinkRooms();
  setRelayUI('off');
}

export function wakeupRelay() {
  const addr = relayAddresses();
  if (!addr || addr.IS_ONION || !addr.RELAY_API) return;
  fetch(addr.RELAY_API + '/health', { credentials: 'omit', cache: 'no-store' }).catch(() => {});
}

export function toggleRelay() {
  relayState.relayWant = !relayState.relayWant;
  if (relayState.relayWant) {
    wakeupRelay();
    connectRelay();
  } else {
    disconnectRelay();
  }
}

// The application layer opened: the relay starts without any user action.
export function openRelay() {
  if (relayState.relayWant) return;
  relayState.relayWant = true;
  wakeupRelay();
  connectRelay();
}

// Raw send on the current socket; false when it is not open or the send throws.
export function relaySendText(text) {
  if (!socketOpen()) return false;
  try {
    relayState.relayWS.send(text);
    return true;
  } catch {
    return false;
  }
}

export function relayJoin(room) {
  if (!relayState.relayOn || !socketOpen()) return;
  if (relaySendText(joinMessage(room, identity.myNick))) relayState.joinedRooms.add(room);
}

// A second join makes the relay deliver its held packets again: join once.
export function relayJoinOnce(room) {
  if (relayState.joinedRooms.has(room)) return;
  relayJoin(room);
}

// True when the packet was handed to the open socket.
export function relaySend(conv, pkt) {
  if (!relayState.relayOn || !conv?.chatId || !socketOpen()) return false;
  try {
    return relaySendText(conversationPacketMessage(conv.chatId, pkt));
  } catch {
    return false;
  }
}

export function broadcastPresence() {
  if (!relayState.relayOn || !socketOpen() || !identity.myBundle) return;
  if (relayState.stealthMode) return;
  relayJoinOnce(PRESENCE_ROOM);
  relaySendText(
    presenceMessage({ nick: identity.myNick, bundle: identity.myBundle, identityHash: identity.myIdentityHash, now: Date.now() }),
  );
}

// Conversation setup reaches the relay through this module.
export { broadcastConnRequest } from './conn-requests.js';
export { replayBuffered } from './dispatch.js';
