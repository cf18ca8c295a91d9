// Relay figures: the online counter from relay messages, the statistics request
// and the countdown to the relay's next flush.
import { $ } from '../core/dom.js';
import { relayAddresses } from './state.js';

const FLUSH_RED_BELOW_S = 300;
const FLUSH_LARGE_BELOW_S = 60;
const REFRESH_AFTER_FLUSH_MS = 2000;

let flushTimer = null;

// Filled in by the ledger column when it starts: empty its store and view after a
// flush, and fetch the relay's ledger again.
export const ledgerHooks = { reset: null, fetch: null };

export function fetchLedger() {
  try {
    ledgerHooks.fetch?.();
  } catch {
    // a view's failure stays silent
  }
}

const nl = (n) => Number(n || 0).toLocaleString('nl-NL');

function setText(id, text) {
  const node = $(id);
  if (node) node.textContent = text;
}

export function updateOnlineFromWS(n) {
  setText('counter', `${n} actief`);
  setText('ls-online', String(n));
}

// The relay's HTTP answers; any failure is silent and leaves what is shown.
export async function relayGet(path) {
  const addr = relayAddresses();
  if (!addr || !addr.RELAY_API) return null;
  try {
    const res = await fetch(addr.RELAY_API + path, { credentials: 'omit', cache: 'no-store' });
    if (!res.ok) return null;
    const data = await res.json();
    return data && data.ok ? data : null;
  } catch {
    return null;
  }
}

export async function fetchStats() {
  const stats = await relayGet('/api/stats');
  if (!stats) return;
  if (stats.next_flush_ts) startFlushCountdown(stats.next_flush_ts);
  setText('counter', `${stats.online || 0} actief`);
  setText('ls-msgs', nl(stats.messages));
  setText('ls-chats', nl(stats.chats));
  setText('ls-online', nl(stats.online));
}

export function flushCountdownText(seconds) {
  if (seconds <= 0) return 'Nu bezig...';
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  const two = (n) => String(n).padStart(2, '0');
  return `${h ? `${h}u ` : ''}${two(m)}m ${two(s)}s`;
}

export function startFlushCountdown(nextFlushMs) {
  clearInterval(flushTimer);
  flushTimer = null;
  const target = Number(nextFlushMs);
  // Paints every countdown; true once the flush time is reached.
  const tick = () => {
    const seconds = Math.max(0, Math.floor((target - Date.now()) / 1000)) || 0;
    for (const node of document.querySelectorAll('.flush-countdown')) {
      node.textContent = flushCountdownText(seconds);
      node.style.color = seconds < FLUSH_RED_BELOW_S ? '#ef4444' : '#f59e0b';
      node.style.fontSize = seconds < FLUSH_LARGE_BELOW_S ? '22px' : '';
    }
    if (seconds > 0) return false;
    clearInterval(flushTimer);
    flushTimer = null;
    // Show the emptied relay.
    setTimeout(() => {
      fetchStats();
      fetchLedger();
    }, REFRESH_AFTER_FLUSH_MS);
    return true;
  };
  if (!tick()) flushTimer = setInterval(tick, 1000);
}
