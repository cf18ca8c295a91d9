// The message view: messages of the shown conversation, drawn in a closed shadow
// root so that their texts stay out of the page's document tree. Every text is set
// as text content.
import { $ } from '../core/dom.js';
import { convs, activeId } from '../session/conversations.js';
import { renderList } from './shell.js';
import { now } from './toast.js';
import { shellHooks } from './hooks.js';
import { fmtSize, packetPreview, auditFields } from './message-format.js';
import { destructLabel, destructNotice, nextDestruct, sweepMessages, DESTRUCT_ON_COLOR } from './destruct.js';

const COPY_FEEDBACK_MS = 1800;
const FADE_REMOVE_MS = 700;

// Page style sheets do not reach into the shadow root; this is its only sheet.
// The host rules are important because the page's reset rules also match the host.
const SHADOW_CSS = `
:host{display:flex!important;flex-direction:column!important;gap:12px!important;padding:16px!important;overflow-y:auto!important;box-sizing:border-box}
.bbl-sent,.bbl-recv{padding:10px 16px;max-width:75%;font-size:15px;line-height:1.4;overflow-wrap:anywhere;word-break:break-word;white-space:pre-wrap}
.bbl-sent{background:#00ff9d;color:#0c0e10;border-radius:18px 18px 4px 18px}
.bbl-recv{background:#111214;color:#f1f5f9;border:1px solid #2a2d35;border-radius:18px 18px 18px 4px}
.bbl-sys{color:#5eead4;font-size:12px;text-align:center;background:rgba(0,255,157,.06);border-radius:12px;padding:6px 12px;max-width:340px;overflow-wrap:anywhere;white-space:pre-wrap}
.ts{font-size:11px;color:#5a6070;margin-top:4px;display:flex;gap:6px;align-items:center}
.auto-sent{font-size:11px;color:#5a6070;cursor:pointer;margin-top:2px;user-select:none}
.auto-sent:hover{color:#9aa0ac}
.enc-box{background:#0c0e10;border:1px solid #2a2d35;border-radius:8px;padding:8px;margin-top:4px;max-width:320px}
.enc-pre{font-family:ui-monospace,monospace;font-size:11px;color:#9aa0ac;margin:0 0 6px;white-space:pre-wrap;word-break:break-all}
.copy-btn{font-size:11px;background:#1a1d24;color:#e2e4e8;border:1px solid #2a2d35;border-radius:6px;padding:4px 8px;cursor:pointer}
.copy-btn:hover{border-color:#00ff9d}
.file-box{display:flex;gap:12px;align-items:center;padding:10px 14px;border:1px solid #2a2d35;border-radius:12px;background:#111214;color:#f1f5f9;cursor:pointer;max-width:320px}
.file-box:hover{border-color:#00ff9d}
.prog-bg{height:6px;background:#1a1d24;border-radius:3px;overflow:hidden}
.prog-bar{height:6px;width:0;background:#00ff9d;transition:width .3s}
`;

let shadowRoot = null;

// The page style elements carry the per-response nonce; a style element made by
// script needs the same nonce under the page's content policy.
function styleNonce() {
  return document.querySelector('style[nonce]')?.nonce || '';
}

export function getMsgsShadow() {
  if (shadowRoot) return shadowRoot;
  const host = $('msgs-host');
  if (!host) return null;
  shadowRoot = host.attachShadow({ mode: 'closed' });
  const style = document.createElement('style');
  const nonce = styleNonce();
  if (nonce) style.nonce = nonce;
  style.textContent = SHADOW_CSS;
  shadowRoot.appendChild(style);
  return shadowRoot;
}
export { getMsgsShadow as $msgs };

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function scrollToEnd() {
  const host = $('msgs-host');
  if (host) host.scrollTop = host.scrollHeight;
}

function buildFileRow(dir, data) {
  const file = (dir === 'sent' ? data.payload : data.meta) || {};
  const box = el('div', 'file-box');
  box.appendChild(el('span', '', '📄'));
  const info = el('div');
  info.appendChild(el('div', '', typeof file.name === 'string' && file.name ? file.name : 'bestand'));
  const sizeLine = el('div', '', fmtSize(file.size) + (dir === 'recv' ? ' · Tik om te openen' : ''));
  sizeLine.style.fontSize = '12px';
  sizeLine.style.opacity = '0.7';
  info.appendChild(sizeLine);
  box.appendChild(info);
  if (dir === 'recv') box.addEventListener('click', () => shellHooks.downloadFile?.(file));
  else box.style.cursor = 'default';
  return box;
}

function buildPacketBox(data) {
  const toggle = el('div', 'auto-sent');
  const prefix = data.relayed ? 'OK · ' : '';
  const closedText = `${prefix}[LOCK] pakket tonen ›`;
  const openText = `${prefix}[LOCK] pakket verbergen ‹`;
  toggle.textContent = closedText;
  const box = el('div', 'enc-box');
  box.style.display = 'none';
  box.appendChild(el('pre', 'enc-pre', packetPreview(data.pkt)));
  const copy = el('button', 'copy-btn', '[COPY] Kopieer en stuur');
  copy.type = 'button';
  copy.addEventListener('click', () => {
    navigator.clipboard?.writeText(String(data.pkt)).catch(() => {});
    copy.textContent = 'OK Gekopieerd!';
    setTimeout(() => {
      copy.textContent = '[COPY] Kopieer en stuur';
    }, COPY_FEEDBACK_MS);
  });
  box.appendChild(copy);
  toggle.addEventListener('click', () => {
    const open = box.style.display === 'none';
    box.style.display = open ? 'block' : 'none';
    toggle.textContent = open ? openText : closedText;
  });
  return [toggle, box];
}

export function buildMsg(dir, data, t) {
  const content = data || {};
  const row = el('div');
  row.style.display = 'flex';
  if (dir === 'sys') {
    row.style.justifyContent = 'center';
    row.appendChild(el('div', 'bbl-sys', String(content.text ?? '')));
    return row;
  }
  const sent = dir === 'sent';
  row.style.justifyContent = sent ? 'flex-end' : 'flex-start';
  const col = el('div');
  Object.assign(col.style, { display: 'flex', flexDirection: 'column', alignItems: sent ? 'flex-end' : 'flex-start', width: '100%' });

  if (content.type === 'file') {
    col.appendChild(buildFileRow(dir, content));
  } else {
    const text = sent ? content.payload : content.text;
    col.appendChild(el('div', sent ? 'bbl-sent' : 'bbl-recv', typeof text === 'string' ? text : ''));
  }

  const foot = el('div', 'ts');
  foot.appendChild(el('span', '', String(t ?? '')));
  if (sent) foot.appendChild(el('span', '', 'OK'));
  if (content.pq === true) {
    const pq = el('span', '', '⚛');
    pq.title = 'Post-quantum';
    foot.appendChild(pq);
  }
  col.appendChild(foot);

  if (sent && content.pkt) col.append(...buildPacketBox(content));
  row.appendChild(col);
  return row;
}

function isShown(conv) {
  return conv != null && activeId != null && conv.id === activeId;
}

function appendShown(entry) {
  const root = getMsgsShadow();
  if (!root) return null;
  const node = buildMsg(entry.dir, entry.data, entry.t);
  root.appendChild(node);
  scrollToEnd();
  return node;
}

// _at is the moment the entry was added, which the self-destruct sweep measures from.
function makeEntry(dir, data) {
  return { dir, data, t: typeof data?.t === 'string' && data.t ? data.t : now(), _at: Date.now() };
}

export function addMsg(conv, dir, data) {
  const entry = makeEntry(dir, data);
  conv.msgs.push(entry);
  if (isShown(conv)) {
    const node = appendShown(entry);
    if (node && dir !== 'sys' && conv.destructTimer) schedDestruct(node, conv.destructTimer);
  }
  renderList();
}

export function sysMsg(conv, text) {
  const entry = { dir: 'sys', data: { text: String(text ?? '') }, t: now(), _at: Date.now() };
  conv.msgs.push(entry);
  if (isShown(conv)) appendShown(entry);
}

export function renderMsgs(conv) {
  const root = getMsgsShadow();
  if (!root || !$('msgs-host')) return;
  for (const node of [...root.childNodes]) {
    if (node.nodeName !== 'STYLE') node.remove();
  }
  for (const entry of conv?.msgs || []) root.appendChild(buildMsg(entry.dir, entry.data, entry.t));
  scrollToEnd();
}

export function paintDestructBtn(minutes) {
  const btn = $('destruct-btn');
  if (!btn) return;
  btn.textContent = destructLabel(minutes);
  btn.style.color = minutes ? DESTRUCT_ON_COLOR : '';
}

export function cycleDestruct() {
  const conv = convs.find((c) => isShown(c));
  if (!conv) return;
  conv.destructTimer = nextDestruct(conv.destructTimer);
  paintDestructBtn(conv.destructTimer);
  sysMsg(conv, destructNotice(conv.destructTimer));
}

export function schedDestruct(node, minutes) {
  if (!minutes) return;
  setTimeout(() => {
    node.style.transition = 'opacity .6s, transform .5s';
    node.style.opacity = '0';
    node.style.transform = 'scale(0.9)';
    setTimeout(() => node.remove(), FADE_REMOVE_MS);
  }, minutes * 60000);
}

// Runs every 15 s: drops expired messages of every conversation with a setting.
export function sweepDestruct(nowMs = Date.now()) {
  for (const conv of convs) {
    if (!conv.destructTimer) continue;
    const { kept, dropped } = sweepMessages(conv.msgs, conv.destructTimer, nowMs);
    if (!dropped) continue;
    conv.msgs.splice(0, conv.msgs.length, ...kept);
    if (isShown(conv)) renderMsgs(conv);
  }
}

function setText(id, text) {
  const node = $(id);
  if (node) node.textContent = text;
}

function setShown(id, shown) {
  const node = $(id);
  if (node) node.style.display = shown ? 'inline' : 'none';
}

export function updateAudit(conv) {
  if (!isShown(conv)) return;
  const f = auditFields(conv);
  setText('au-kx', f.kx);
  setText('au-rnd', f.rnd);
  setText('au-tags', f.tags);
  setText('au-kem', String(f.kem));
  setText('au-rep', String(f.rep));
  // Counts belong to the shown conversation: a zero count hides its part again.
  setShown('au-kem-wrap', f.kem > 0);
  setShown('au-rep-wrap', f.rep > 0);
  if (conv.chatId) {
    setText('au-cid', `${conv.chatId.slice(0, 8)}…`);
    setShown('au-cid-wrap', true);
  }
}
