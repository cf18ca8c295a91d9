// The identity card: start-up, a new identity on request, copy, QR and the local
// copy of the page. The identity itself lives in identity-state.js.
import { $ } from './dom.js';
import { IDB } from './store.js';
import { drawFractal } from './avatar.js';
import { drawQR } from './qr.js';
import { identity, buildIdentity, addLateMlkem, qrBundleText } from './identity-state.js';
import { originalPageHtml } from './local-copy.js';
import { showToast } from '../screens/toast.js';

export { identity, buildIdentity } from './identity-state.js';
export { nickFromHash } from './nickname.js';

export const LATE_MLKEM_MS = 2500;
export const LOCAL_FILE_NAME = 'quellmar-lokaal.html';
const CONFIRM_REGEN = 'Nieuwe identiteit aanmaken? Alle gesprekken worden beëindigd.';
const COPIED = 'OK Gekopieerd!';
const COPY_AGAIN = '[COPY] Kopieer';
const RELOAD = 'Herlaad pagina';
const SAVED_TOAST = '[LOCK] Lokale kluis opgeslagen — open quellmar-lokaal.html in elke browser, volledig offline.';

// The conversation side registers itself here (the core does not import it):
//   count(): number of conversations; endAll(): wipe both chain keys of each,
//   empty the list, clear the active one; redraw(): conversation list and welcome screen.
const conversationHooks = { count: () => 0, endAll: () => {}, redraw: () => {} };
const replacedListeners = [];

export function setConversationHooks(hooks) {
  for (const [name, fn] of Object.entries(hooks)) {
    if (!(name in conversationHooks) || typeof fn !== 'function') throw new Error(`unknown conversation hook: ${name}`);
    conversationHooks[name] = fn;
  }
}

// Called with the identity after "Nieuw adres" has built a new one (for instance
// to join the new request room on the relay).
export function onIdentityReplaced(fn) {
  replacedListeners.push(fn);
}

function showBadge() {
  const badge = $('pq-badge');
  if (badge) badge.style.display = 'inline-flex';
}

function fillKeyBox(text) {
  const box = $('my-key-prev');
  if (!box) return;
  box.textContent = text;
  box.dataset.full = identity.myBundle;
}

function fillCard() {
  const nick = $('my-nick');
  if (nick) nick.textContent = identity.myNick;
  fillKeyBox(identity.myBundle);
  if (identity.myMLK) showBadge();
  drawFractal($('my-avatar'), identity.myFractalParams);
}

function showReload() {
  const box = $('my-key-prev');
  if (box) box.textContent = RELOAD;
}

export async function initIdentity() {
  IDB.clearIdentity().catch(() => {});
  IDB.deleteOldDatabase();
  try {
    await buildIdentity();
    fillCard();
  } catch {
    showReload();
    return;
  }
  if (identity.myMLK) return;
  // The ML-KEM module may arrive after the page script: one more try.
  setTimeout(() => {
    try {
      if (identity.myMLK || !addLateMlkem()) return;
      fillKeyBox(identity.myBundle);
      showBadge();
    } catch {
      // no further attempt
    }
  }, LATE_MLKEM_MS);
}

let regenerating = false;

export async function regenIdentity() {
  if (regenerating) return;
  if (conversationHooks.count() > 0 && !window.confirm(CONFIRM_REGEN)) return;
  regenerating = true;
  try {
    conversationHooks.endAll();
    await IDB.clearIdentity();
    conversationHooks.redraw();
    await buildIdentity();
    fillCard();
  } catch {
    showReload();
    return;
  } finally {
    regenerating = false;
  }
  for (const fn of replacedListeners) {
    try {
      fn(identity);
    } catch {
      // a listener's failure does not undo the new identity
    }
  }
}

function currentBundle() {
  return $('my-key-prev')?.dataset.full || identity.myBundle;
}

let copyResetTimer = 0;

export function copyMyKey() {
  try {
    navigator.clipboard?.writeText(currentBundle()).catch(() => {});
  } catch {
    // refused clipboard: silent
  }
  const btn = $('copy-key-btn');
  if (!btn) return;
  btn.textContent = COPIED;
  clearTimeout(copyResetTimer);
  copyResetTimer = setTimeout(() => {
    btn.textContent = COPY_AGAIN;
  }, 2000);
}

export function toggleQR() {
  const panel = $('qr-panel');
  const box = $('qr-box');
  if (!panel || !box) return;
  if (panel.style.display === 'flex') {
    panel.style.display = 'none';
    return;
  }
  panel.style.display = 'flex';
  drawQR(box, qrBundleText(currentBundle()));
}

export function dlPage() {
  const blob = new Blob([originalPageHtml()], { type: 'text/html' });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = LOCAL_FILE_NAME;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 5000);
  setTimeout(() => showToast(SAVED_TOAST, null, '#0f4c3a'), 600);
}

export function bindIdentityCard() {
  const bind = (id, fn) => $(id)?.addEventListener('click', () => fn());
  bind('copy-key-btn', copyMyKey);
  bind('qr-btn', toggleQR);
  bind('regen-btn', regenIdentity);
  bind('dl-btn', dlPage);
}
