// After a relay flush the session ends: local traces of relay data are cleared,
// and a closing overlay counts down and reloads the page with a new identity.
import { $ } from '../core/dom.js';
import { showToast } from '../screens/toast.js';
import { renderPresence } from '../screens/presence.js';
import { relayState } from './state.js';
import { fetchLedger, fetchStats, ledgerHooks } from './stats.js';
import { broadcastPresence } from './link.js';

export const FLUSH_OVERLAY_ID = 'flush-close-overlay';
const CLOSE_AFTER_S = 10;
const REANNOUNCE_AFTER_MS = 1000;

function line(text, className) {
  const p = document.createElement('p');
  p.className = className;
  p.textContent = text;
  return p;
}

function closeOrReload() {
  try {
    window.close();
  } catch {
    // Not a window this page may close.
  }
  if (!window.closed) location.reload();
}

export function showFlushClosingOverlay() {
  if ($(FLUSH_OVERLAY_ID)) return;
  const overlay = document.createElement('div');
  overlay.id = FLUSH_OVERLAY_ID;
  overlay.className = 'flex flex-col items-center justify-center gap-3 text-center text-[#e2e4e8] p-6';
  Object.assign(overlay.style, {
    position: 'fixed',
    inset: '0',
    background: 'rgba(12,14,16,.95)',
    zIndex: '2147483000',
  });
  const counter = line(`${CLOSE_AFTER_S}s`, 'text-4xl font-bold font-mono text-[#00ff9d]');
  counter.id = 'flush-close-counter';
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'mt-2 px-5 py-2 rounded bg-[#00ff9d] text-[#0c0e10] font-semibold';
  button.textContent = '>> NIEUW VENSTER OPENEN';
  button.addEventListener('click', closeOrReload);
  overlay.append(
    line('🧹', 'text-5xl'),
    line('RELAY GEFLUSHED', 'text-2xl font-bold tracking-widest'),
    line('Alle bewijssporen gewist.', 'text-sm text-[#9aa0ac]'),
    line('Verbinding verbroken.', 'text-sm text-[#9aa0ac]'),
    line('Open een nieuw venster voor een verse sessie.', 'text-sm text-[#9aa0ac]'),
    counter,
    button,
  );
  document.body.appendChild(overlay);
  let left = CLOSE_AFTER_S;
  const timer = setInterval(() => {
    left -= 1;
    counter.textContent = `${Math.max(0, left)}s`;
    if (left <= 0) {
      clearInterval(timer);
      location.reload();
    }
  }, 1000);
}

export function onRelayFlush() {
  showToast('🧹 Relay geflushed — alle sporen gewist. Presence herstart.', '', '#0f4c3a');
  if (ledgerHooks.reset) {
    try {
      ledgerHooks.reset();
    } catch {
      // the ledger view's failure does not stop the reset
    }
  } else {
    $('ledger-entries')?.replaceChildren();
  }
  relayState.presenceMap.clear();
  renderPresence();
  setTimeout(() => {
    if (!relayState.stealthMode) broadcastPresence();
    fetchStats();
    fetchLedger();
  }, REANNOUNCE_AFTER_MS);
}
