// The conversation list and the page side of conversations: setting one up from
// the peer's address, sealing and sending, the per-conversation orders of
// sealing, sending and opening, and the paste box. The key schedule and the
// packet logic live in setup.js and packets.js; this module is the glue.
import { $ } from '../core/dom.js';
import { identity } from '../core/identity-state.js';
import { NDB } from '../core/store.js';
import { sealPacket, openPacket, createOrder, ALREADY_READ } from './packets.js';
import { readPeerAddress, deriveConversation, KX_PQ, KX_CLASSIC } from './setup.js';
import { newConv, wipeConversation, MAX } from './record.js';
import { showChat, renderList, showSafetyBanner, hidePaste, LIMIT_TEXT } from '../screens/shell.js';
import { showToast, now } from '../screens/toast.js';
import { addMsg, sysMsg, updateAudit } from '../screens/message-view.js';
import { relaySend, relayJoin } from '../relay/link.js';
import { relayState } from '../relay/state.js';
import { replayBuffered } from '../relay/dispatch.js';
import { broadcastConnRequest } from '../relay/conn-requests.js';
import { fetchStats } from '../relay/stats.js';

export { MAX, newConv, wipeConversation };

const CONNECT_LABEL = '>> Verbinden';
const CONNECTING_LABEL = '⟳ Verbinding maken…';
const ALREADY_CONNECTED = '[!] Al verbonden met deze peer.';
const BAD_PACKET_TEXT = 'Ongeldig pakket — plak de volledige inhoud.';
const SECOND_JOIN_MS = 1500;
const SEND_DELAY_SPAN_MS = 2000;
const PASTE_CHECK_MS = 50;

export const convs = [];
export let activeId = null;

export function setActiveId(id) {
  activeId = id;
}

export const getConv = (id) => convs.find((c) => c.id === id);
export const activeConv = () => (activeId == null ? undefined : getConv(activeId));

// Filled in by the ledger column when it starts; a send or open without it adds no row.
export const sessionHooks = { addLedgerEntry: null };

export function registerSessionHooks(hooks) {
  for (const [name, fn] of Object.entries(hooks)) {
    if (!(name in sessionHooks)) throw new Error(`unknown session hook: ${name}`);
    sessionHooks[name] = fn;
  }
}

function addLedger(c, seq, bytes) {
  try {
    sessionHooks.addLedgerEntry?.({ h: String(c.chatId ?? '').slice(0, 8), s: seq, b: bytes, t: Date.now() });
  } catch {
    // the ledger column is a view; its failure does not touch the conversation
  }
}

// Ends every conversation: both chain keys zeroed, the list emptied.
export function endAllConversations() {
  for (const c of convs) wipeConversation(c);
  convs.length = 0;
  activeId = null;
}

// ---- setting up -----------------------------------------------------------------

function resetConnectButton() {
  const btn = $('conn-btn');
  if (!btn) return;
  btn.disabled = false;
  btn.textContent = CONNECT_LABEL;
}

function showConnectError(text) {
  const err = $('conn-err');
  if (!err) return;
  err.textContent = text;
  err.style.display = 'block';
}

let ownRawKey = null;
let ownRawFor = null;

async function ownPublicRaw(kp) {
  if (ownRawFor !== kp) {
    ownRawKey = new Uint8Array(await globalThis.crypto.subtle.exportKey('raw', kp.publicKey));
    ownRawFor = kp;
  }
  return ownRawKey;
}

// Joins the conversation's room afresh, so that the relay hands over what it holds.
function rejoin(c) {
  relayState.joinedRooms.delete(c.chatId);
  relayJoin(c.chatId);
}

export async function doConnect() {
  const text = ($('peer-key')?.value ?? '').trim();
  const typedName = ($('peer-name')?.value ?? '').trim() || `Amice ${convs.length + 1}`;
  const err = $('conn-err');
  if (err) err.style.display = 'none';
  const btn = $('conn-btn');
  if (btn) {
    btn.disabled = true;
    btn.textContent = CONNECTING_LABEL;
  }
  let c = null;
  try {
    const { bundle, keyText, keyBytes } = readPeerAddress(text);
    const kp = identity.myKP;
    const d = await deriveConversation(kp.privateKey, await ownPublicRaw(kp), keyBytes);
    const name = typeof bundle.nick === 'string' && bundle.nick ? bundle.nick : typedName;
    // Creation time as id; two setups in one millisecond must still differ.
    let id = Date.now();
    while (convs.some((x) => x.id === id)) id += 1;
    c = newConv(id, name);
    c.sendChainKey = d.sendChainKey;
    c.recvChainKey = d.recvChainKey;
    c.sendSeq = d.startSeq;
    c.recvSeq = d.startSeq;
    c.safetyNums = d.safetyNums;
    c.connected = true;
    const peerMlkem = typeof bundle.mlkem === 'string' && bundle.mlkem ? bundle.mlkem : null;
    c.kxType = identity.myMLK && peerMlkem ? KX_PQ : KX_CLASSIC;
    c.peerECDH = keyText;
    if (peerMlkem) c.peerMLKEM = peerMlkem;
    c.chatId = d.chatId;

    // Test and addition without a wait in between: two setups for one peer
    // (or a fourth conversation) can never both get in.
    if (convs.some((x) => x.chatId === c.chatId)) {
      wipeConversation(c);
      showToast(ALREADY_CONNECTED);
      resetConnectButton();
      return;
    }
    if (convs.length >= MAX) {
      wipeConversation(c);
      showToast(LIMIT_TEXT);
      resetConnectButton();
      return;
    }
    convs.push(c);
    replayBuffered(c);
    sysMsg(c, ` Verbonden met ${c.name}! Versleuteld via ${c.kxType}.`);
    sysMsg(c, ' Tip: Bel even en vergelijk de veiligheidsnummers (knop rechtsboven) voor 100% zekerheid.');
    c._safetyVerified = false;
    showSafetyBanner(c);
    if (relayState.relayOn) {
      rejoin(c);
      Promise.resolve(broadcastConnRequest(bundle)).catch(() => {});
      const conv = c;
      setTimeout(() => {
        if (convs.includes(conv) && conv.connected) rejoin(conv);
      }, SECOND_JOIN_MS);
    }
    renderList();
    showChat(c.id);
    const kx = $('au-kx');
    if (kx) kx.textContent = c.kxType;
    const cid = $('au-cid');
    if (cid) cid.textContent = `${c.chatId.slice(0, 8)}…`;
    const cidWrap = $('au-cid-wrap');
    if (cidWrap) cidWrap.style.display = 'inline';
  } catch (e) {
    if (c && !convs.includes(c)) wipeConversation(c);
    showConnectError(e?.message ?? String(e));
    resetConnectButton();
  }
}

// Name completion: a pasted bundle names an empty name field.
export function completePeerName() {
  const name = $('peer-name');
  if (!name || name.value) return;
  try {
    const bundle = JSON.parse($('peer-key')?.value ?? '');
    if (bundle && typeof bundle.nick === 'string' && bundle.nick) name.value = bundle.nick;
  } catch {
    // not a bundle (yet)
  }
}

// ---- sealing and sending ------------------------------------------------------------

const sealOrder = createOrder();
const openOrder = createOrder();

// Whole milliseconds 0..1999, without modulo bias.
function sendDelay() {
  const word = new Uint32Array(1);
  const limit = Math.floor(0x100000000 / SEND_DELAY_SPAN_MS) * SEND_DELAY_SPAN_MS;
  do globalThis.crypto.getRandomValues(word);
  while (word[0] >= limit);
  return word[0] % SEND_DELAY_SPAN_MS;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Each packet waits for the conversation's previous send, then for its own
// random delay; a packet the relay does not take stays only in the message view.
function queueSend(c, pkt, json) {
  const delay = sendDelay();
  const step = (c._lastSend ?? Promise.resolve())
    .then(async () => {
      await sleep(delay);
      if (await relaySend(c, pkt)) {
        addLedger(c, pkt.seq, json.length);
        fetchStats();
      }
    })
    .catch(() => {});
  c._lastSend = step;
  step.then(() => {
    if (c._lastSend === step) delete c._lastSend;
  });
}

async function sealShowSend(c, payload, type) {
  try {
    const { pkt, json, seq, pq } = await sealPacket(c, payload, type, { nonces: NDB });
    addMsg(c, 'sent', { pkt: json, type, payload, seq, t: now(), relayed: false, pq });
    updateAudit(c);
    queueSend(c, pkt, json);
  } catch (e) {
    const shown = activeConv();
    if (shown) sysMsg(shown, `[X] Fout: ${e?.message ?? String(e)}`);
  }
}

// Seals, shows and sends one packet; never fails towards its caller. Calls for one
// conversation run one after the other, so none reads a chain key another wiped.
export function encPayload(c, payload, type) {
  return sealOrder(c.id, () => sealShowSend(c, payload, type));
}

export function doEncrypt() {
  const c = activeConv();
  if (!c?.sendChainKey) return undefined;
  const inp = $('msg-inp');
  const text = (inp?.value ?? '').trim();
  if (!text) return undefined;
  inp.value = '';
  inp.style.height = 'auto';
  return encPayload(c, text, 'text');
}

// ---- opening -----------------------------------------------------------------------

// Opens one packet and shows it. True when it was delivered, false when it was
// dropped quietly; throws with the text to show otherwise.
export async function decryptPacket(c, k, { pasted = false } = {}) {
  let got;
  try {
    got = await openPacket(c, k, { nonces: NDB, identityKEM: identity.myMLK, reportReplay: pasted });
  } catch (e) {
    if (e?.message === ALREADY_READ) updateAudit(c);
    throw e;
  }
  if (!got) return false;
  if (got.type === 'text') addMsg(c, 'recv', { text: got.text, seq: got.seq, t: now(), pq: got.pq });
  else addMsg(c, 'recv', { type: 'file', meta: got.meta, seq: got.seq, t: now() });
  updateAudit(c);
  return true;
}

// Packets from the relay, opened strictly one after the other per conversation.
// Failures that a forgery or a relay copy would cause stay out of the conversation.
export function queueDecrypt(c, k) {
  return openOrder(c.id, async () => {
    if (c._ended) return;
    try {
      if (await decryptPacket(c, k)) addLedger(c, k.seq, JSON.stringify(k).length);
    } catch (e) {
      const textOf = String(e?.message ?? e);
      const behind = Number.isInteger(k?.seq) && k.seq < c.recvSeq;
      if (k?.replayed === true || behind || textOf.includes('al gelezen') || e?.quiet) return;
      sysMsg(c, `[!] ${textOf}`);
    }
  });
}

export async function doDecrypt() {
  const c = activeConv();
  if (!c?.connected || !c.recvChainKey) return;
  const err = $('paste-err');
  if (err) err.textContent = '';
  let k;
  try {
    k = JSON.parse(($('paste-ta')?.value ?? '').trim());
  } catch {
    if (err) err.textContent = BAD_PACKET_TEXT;
    return;
  }
  try {
    await openOrder(c.id, () => decryptPacket(c, k, { pasted: true }));
    hidePaste();
  } catch (e) {
    if (err) err.textContent = String(e?.message ?? e);
  }
}

// A packet pasted into the message input goes to the paste box and is opened.
export function looksLikePacket(text) {
  if (!text.startsWith('{')) return false;
  try {
    const k = JSON.parse(text);
    return Boolean(k && k.v && k.iv && k.ct && 'seq' in k);
  } catch {
    return false;
  }
}

export function onMessageInputPaste() {
  setTimeout(() => {
    const inp = $('msg-inp');
    const text = (inp?.value ?? '').trim();
    if (!looksLikePacket(text)) return;
    inp.value = '';
    inp.style.height = 'auto';
    const ta = $('paste-ta');
    if (ta) ta.value = text;
    const box = $('paste-ov');
    if (box) box.style.display = 'block';
    const err = $('paste-err');
    if (err) err.textContent = '';
    doDecrypt();
  }, PASTE_CHECK_MS);
}
