// "WIE IS ONLINE": the participants that announced themselves recently, at the top
// of the ledger column and in the welcome panel, each one click from the connect
// screen.
import { $ } from '../core/dom.js';
import { h2b } from '../core/bytes.js';
import { fractalParams, drawFractal } from '../core/avatar.js';
import { relayState } from '../relay/state.js';
import { presenceStatus, sortedPresence } from '../relay/presence-entries.js';
import { showConnect } from './shell.js';

const DEBOUNCE_MS = 600;
const FILL_AFTER_MS = 60;

let redrawTimer = null;

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function avatarFor(p, compact) {
  const size = compact ? 40 : 32;
  if (p.avatarHint) {
    const canvas = el('canvas', 'rounded-full flex-shrink-0');
    canvas.width = size;
    canvas.height = size;
    const seed = new Uint8Array(32);
    seed.set((h2b(p.avatarHint) || new Uint8Array(8)).subarray(0, 8));
    drawFractal(canvas, fractalParams(seed));
    return canvas;
  }
  const letter = el('div', 'rounded-full flex-shrink-0 flex items-center justify-center font-bold bg-[#1a1d24] text-[#00ff9d]', String(p.nick).charAt(0).toUpperCase());
  letter.style.width = `${size}px`;
  letter.style.height = `${size}px`;
  return letter;
}

export function buildPresenceRow(p, compact = false) {
  const row = el(
    'div',
    compact
      ? 'flex items-center gap-3 p-2 rounded hover:bg-[#1a1d24] cursor-pointer'
      : 'pr-row flex items-center gap-2 p-2 rounded border border-[#1e2128] bg-[#111214] hover:border-[#00ff9d] cursor-pointer',
  );
  row.addEventListener('click', () => quickConnect(p));
  const text = el('div', 'flex-1 min-w-0');
  text.append(el('p', 'text-sm font-semibold truncate', String(p.nick)), el('p', 'text-[11px] text-[#00ff9d]', presenceStatus(p.ts, Date.now())));
  const connect = el('button', 'px-2 py-1 rounded border border-[#00ff9d] text-[11px] text-[#00ff9d] flex-shrink-0', 'Verbind');
  connect.type = 'button';
  connect.addEventListener('click', (event) => {
    event.stopPropagation();
    quickConnect(p);
  });
  row.append(avatarFor(p, compact), text, connect);
  return row;
}

function renderLedgerColumn(list) {
  const entries = $('ledger-entries');
  if (!entries) return;
  for (const node of entries.querySelectorAll('.pr-row')) node.remove();
  if (!list.length) return;
  const heading = el('p', 'pr-row text-[11px] font-semibold tracking-widest text-[#9aa0ac] pt-1', 'WIE IS ONLINE');
  entries.prepend(heading, ...list.map((p) => buildPresenceRow(p)));
}

function renderWelcomePanel(list) {
  const panel = $('wl-presence-list');
  if (!panel) return;
  for (const node of panel.querySelectorAll('.pr-welcome-row')) node.remove();
  const count = $('wl-presence-count');
  if (count) count.textContent = `${list.length} actief`;
  const empty = $('wl-presence-empty');
  if (!list.length) {
    if (empty) empty.style.display = '';
    return;
  }
  if (empty) empty.style.display = 'none';
  for (const p of list) {
    const row = buildPresenceRow(p, true);
    row.classList.add('pr-welcome-row');
    panel.append(row);
  }
}

export function renderPresence() {
  clearTimeout(redrawTimer);
  redrawTimer = null;
  const list = sortedPresence(relayState.presenceMap);
  renderLedgerColumn(list);
  renderWelcomePanel(list);
}

// A burst of announcements redraws once, 600 ms after the last.
export function renderPresenceDebounced() {
  clearTimeout(redrawTimer);
  redrawTimer = setTimeout(renderPresence, DEBOUNCE_MS);
}

export function quickConnect(p) {
  showConnect();
  setTimeout(() => {
    const key = $('peer-key');
    if (!key || $('conn-scr')?.style.display !== 'flex') return;
    key.value = p.bundle || '';
    try {
      const nick = JSON.parse(p.bundle)?.nick;
      const name = $('peer-name');
      if (nick && name) name.value = nick;
    } catch {
      // A bundle that is not JSON fills the address only.
    }
  }, FILL_AFTER_MS);
}
