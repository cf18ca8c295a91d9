// The application layer's frame: opening and closing, the three views, the
// conversation list, the safety-number modal and banner, the paste box, the app
// menu and the narrow-screen sidebar. Views are switched through inline display
// styles only, so that no utility class can override the choice.
import { $ } from '../core/dom.js';
import { h2b } from '../core/bytes.js';
import { sha256 } from '../core/primitives.js';
import { fractalParams, drawFractal } from '../core/avatar.js';
import { convs, activeId, setActiveId, getConv, activeConv, MAX, wipeConversation, encPayload } from '../session/conversations.js';
import { renderMsgs, updateAudit, sysMsg, paintDestructBtn } from './message-view.js';
import { showToast } from './toast.js';
import { shellHooks } from './hooks.js';
import { listPreview, initialOf, chatStatus, snCopyText, testPingText } from './message-format.js';

export const LIMIT_TEXT = 'Je hebt al 3 gesprekken. Sluit er eerst één.';
const INPUT_MAX_PX = 128;
const PLACEHOLDER_READY = 'Typ een bericht…';
const PLACEHOLDER_NO_KEYS = 'Verbind eerst voor je een bericht kunt sturen…';
const PLACEHOLDER_VERIFY = 'Verifieer eerst de veiligheidsnummers…';
const SN_COPY_LABEL = '[COPY] Kopieer alle nummers';
const ACTIVE_ITEM_CLASSES = ['bg-[#1a1d24]', 'border-[#00ff9d]'];

export function _s(id, display) {
  const node = $(id);
  if (node) node.style.display = display;
}

// ---- opening and closing -------------------------------------------------

export function openApp() {
  _s('app', 'flex');
  document.body.style.overflow = 'hidden';
  shellHooks.openRelay?.();
  let firstInSession = false;
  try {
    if (sessionStorage.getItem('ql-ext-checked') === null) {
      sessionStorage.setItem('ql-ext-checked', '1');
      firstInSession = true;
    }
  } catch {
    // Storage refused: treat as already checked rather than nag on every opening.
  }
  if (firstInSession) setTimeout(() => shellHooks.extensionHint?.(), 1200);
}

export function closeApp() {
  _s('app', 'none');
  document.body.style.overflow = '';
}

// ---- views ----------------------------------------------------------------

const VIEWS = {
  welcome: { welcome: 'flex', 'conn-scr': 'none', 'chat-head': 'none', 'chat-wrap': 'none', 'input-row': 'none', 'audit-bar': 'none' },
  connect: { welcome: 'none', 'conn-scr': 'flex', 'chat-head': 'none', 'chat-wrap': 'none', 'input-row': 'none', 'audit-bar': 'none' },
  chat: { welcome: 'none', 'conn-scr': 'none', 'chat-head': 'flex', 'chat-wrap': 'flex', 'input-row': 'flex', 'audit-bar': 'block' },
};

function switchView(name) {
  for (const [id, display] of Object.entries(VIEWS[name])) _s(id, display);
  if (name === 'chat') {
    const wrap = $('chat-wrap');
    if (wrap) Object.assign(wrap.style, { flexDirection: 'column', flex: '1 1 0', minHeight: '0' });
  }
}

export function setNav(screen, label) {
  if (screen === 'welcome') {
    for (const id of ['nav-sep', 'nav-home', 'nav-sep2', 'nav-current']) _s(id, 'none');
    return;
  }
  _s('nav-sep', 'inline');
  _s('nav-home', 'inline');
  const withLabel = screen === 'chat' && label != null && label !== '';
  _s('nav-sep2', withLabel ? 'inline' : 'none');
  _s('nav-current', withLabel ? 'inline' : 'none');
  const current = $('nav-current');
  if (current) current.textContent = withLabel ? String(label) : '';
}

function highlightItem(id) {
  for (const item of document.querySelectorAll('#conv-list .ci-item')) {
    const on = id != null && item.id === `ci-${id}`;
    for (const cls of ACTIVE_ITEM_CLASSES) item.classList.toggle(cls, on);
  }
}

function updateNewBtn() {
  const btn = $('new-btn');
  if (btn) btn.disabled = convs.length >= MAX;
}

export function showWelcome() {
  switchView('welcome');
  setActiveId(null);
  highlightItem(null);
  setNav('welcome');
}

export function showConnect() {
  if (convs.length >= MAX) {
    showToast(LIMIT_TEXT);
    return;
  }
  switchView('connect');
  const key = $('peer-key');
  const name = $('peer-name');
  if (key) key.value = '';
  if (name) name.value = '';
  _s('conn-err', 'none');
  const btn = $('conn-btn');
  if (btn) {
    btn.disabled = false;
    btn.textContent = '>> Verbinden';
  }
  setNav('connect');
  closeSidebar();
  setTimeout(() => $('peer-key')?.focus(), 80);
}

export function cancelConnect() {
  if (activeId != null && getConv(activeId)) showChat(activeId);
  else showWelcome();
}

// Conversation avatar: the fractal of SHA-256 over the chat id's first 32 bytes,
// or the name's initial when there is no chat id. A failed hash leaves it empty.
// The parameters are kept per chat id, so that the list, rebuilt on every message,
// redraws its avatars at once instead of blinking while the hash is computed.
const avatarParams = new Map(); // chat id -> { params } once known, { pending } before

function withAvatarParams(chatId, draw) {
  let entry = avatarParams.get(chatId);
  if (entry?.params) {
    draw(entry.params);
    return;
  }
  if (!entry) {
    const bytes = h2b(String(chatId).slice(0, 64));
    const pending = bytes ? sha256(bytes).then(fractalParams) : Promise.reject(new Error('chat id'));
    entry = { pending };
    avatarParams.set(chatId, entry);
    pending.then(
      (params) => {
        entry.params = params;
      },
      () => avatarParams.delete(chatId),
    );
  }
  entry.pending.then(draw, () => {});
}

function fillAvatar(container, conv) {
  container.replaceChildren();
  if (!conv.chatId) {
    container.textContent = initialOf(conv.name);
    return;
  }
  const canvas = document.createElement('canvas');
  canvas.width = 40;
  canvas.height = 40;
  canvas.className = 'w-10 h-10 rounded-full';
  container.appendChild(canvas);
  withAvatarParams(conv.chatId, (params) => drawFractal(canvas, params));
}

function setInputState(enabled, placeholder, opacity) {
  const inp = $('msg-inp');
  if (!inp) return;
  inp.disabled = !enabled;
  inp.placeholder = placeholder;
  inp.style.opacity = opacity;
}

export function showChat(id) {
  const conv = getConv(id);
  if (!conv) return;
  setActiveId(conv.id);
  switchView('chat');

  const nm = $('ch-nm');
  if (nm) nm.textContent = conv.name;
  const st = $('ch-st');
  if (st) st.textContent = chatStatus(Boolean(shellHooks.relayUp?.()));
  paintDestructBtn(conv.destructTimer);
  const av = $('ch-av');
  if (av) fillAvatar(av, conv);

  renderMsgs(conv);
  hidePaste();
  updateAudit(conv);

  if (conv.sendChainKey) setInputState(true, PLACEHOLDER_READY, '1');
  else setInputState(false, PLACEHOLDER_NO_KEYS, '0.5');
  if (conv._safetyVerified === false) showSafetyBanner(conv);
  else _s('safety-banner', 'none');

  highlightItem(conv.id);
  updateNewBtn();
  closeSidebar();
  setNav('chat', conv.name);
}

// ---- conversation list ----------------------------------------------------

// Wipes both chain keys, then drops the record; shows what remains.
function removeConversation(conv) {
  const wasShown = activeId != null && conv.id === activeId;
  wipeConversation(conv);
  avatarParams.delete(conv.chatId);
  const at = convs.indexOf(conv);
  if (at >= 0) convs.splice(at, 1);
  renderList();
  if (wasShown) {
    if (convs.length) showChat(convs[0].id);
    else showWelcome();
  }
}

function buildListItem(conv) {
  const item = document.createElement('div');
  item.id = `ci-${conv.id}`;
  item.className = 'ci-item group relative flex items-center gap-3 p-2 rounded border border-transparent cursor-pointer hover:bg-[#15181e]';
  item.addEventListener('click', () => showChat(conv.id));

  const av = document.createElement('div');
  av.className = 'w-10 h-10 flex-shrink-0 rounded-full overflow-hidden bg-[#1a1d24] flex items-center justify-center font-bold';
  fillAvatar(av, conv);
  item.appendChild(av);

  const text = document.createElement('div');
  text.className = 'min-w-0 flex-1';
  const name = document.createElement('p');
  name.className = 'ci-name text-sm font-semibold truncate';
  name.textContent = conv.name;
  const preview = document.createElement('p');
  preview.className = 'ci-prev text-xs text-[#5a6070] truncate';
  preview.textContent = listPreview(conv.msgs);
  text.append(name, preview);
  item.appendChild(text);

  const dot = document.createElement('span');
  dot.className = `ci-dot w-2 h-2 rounded-full flex-shrink-0 ${conv.connected ? 'bg-green-400' : 'bg-gray-500'}`;
  item.appendChild(dot);

  const del = document.createElement('button');
  del.type = 'button';
  del.className = 'ci-del hidden group-hover:block px-1 text-xs text-[#9aa0ac] hover:text-[#ef4444]';
  del.textContent = '✕';
  del.title = 'Verwijderen';
  del.addEventListener('click', (event) => {
    event.stopPropagation();
    if (!window.confirm(`Gesprek met ${conv.name} verwijderen?`)) return;
    removeConversation(conv);
  });
  item.appendChild(del);

  if (activeId != null && conv.id === activeId) {
    for (const cls of ACTIVE_ITEM_CLASSES) item.classList.add(cls);
  }
  return item;
}

export function renderList() {
  const list = $('conv-list');
  if (!list) return;
  for (const item of list.querySelectorAll('.ci-item')) item.remove();
  const hint = $('empty-hint');
  if (hint) hint.style.display = convs.length ? 'none' : 'block';
  for (const conv of convs) list.insertBefore(buildListItem(conv), hint && hint.parentNode === list ? hint : null);
  updateNewBtn();
}

export function endConv() {
  const conv = activeConv();
  if (!conv) return;
  if (!window.confirm(`Gesprek met ${conv.name} sluiten?`)) return;
  removeConversation(conv);
}

export function testVerbinding() {
  const conv = activeConv();
  if (!conv || !conv.sendChainKey) {
    window.alert('[!] Geen verbinding actief. Verbind eerst met je amice.');
    return;
  }
  encPayload(conv, testPingText(), 'text');
  sysMsg(conv, '[TEST] Test-bericht verstuurd. Kijk of je amice het ontvangt.');
}

// ---- safety numbers ---------------------------------------------------------

export function showSN() {
  const conv = activeConv();
  if (!conv || !conv.safetyNums || !conv.safetyNums.length) return;
  const grid = $('sn-grid');
  if (grid) {
    grid.replaceChildren();
    for (const num of conv.safetyNums) {
      const cell = document.createElement('div');
      cell.className = 'sn-cell rounded bg-[#0c0e10] py-2 text-center font-mono text-lg text-yellow-300';
      cell.textContent = String(num);
      grid.appendChild(cell);
    }
  }
  const copy = $('sn-copy-btn');
  if (copy) copy.textContent = SN_COPY_LABEL;
  _s('sn-modal', 'flex');
}

export function copySN() {
  const conv = activeConv();
  if (!conv || !conv.safetyNums) return;
  navigator.clipboard?.writeText(snCopyText(conv.safetyNums)).catch(() => {});
  const copy = $('sn-copy-btn');
  if (!copy) return;
  copy.textContent = 'OK Gekopieerd!';
  setTimeout(() => {
    copy.textContent = SN_COPY_LABEL;
  }, 2000);
}

export function hideSN() {
  _s('sn-modal', 'none');
}

function ensureSafetyBanner() {
  let banner = $('safety-banner');
  if (banner) return banner;
  const wrap = $('chat-wrap');
  if (!wrap) return null;
  banner = document.createElement('div');
  banner.id = 'safety-banner';
  banner.className = 'flex flex-wrap items-center gap-2 px-4 py-2 text-sm bg-[#2a1c05] border-b border-[#f59e0b] text-[#fcd34d] flex-shrink-0';
  const text = document.createElement('span');
  text.className = 'flex-1 min-w-0';
  text.textContent = '⚠️ Verifieer veiligheidsnummers vóór je berichten stuurt';
  const show = document.createElement('button');
  show.type = 'button';
  show.id = 'safety-show-btn';
  show.className = 'px-3 py-1 rounded border border-[#f59e0b] text-xs';
  show.textContent = 'Toon nummers';
  show.addEventListener('click', showSN);
  const ok = document.createElement('button');
  ok.type = 'button';
  ok.id = 'safety-ok-btn';
  ok.className = 'px-3 py-1 rounded bg-[#00ff9d] text-[#0c0e10] text-xs font-semibold';
  ok.textContent = '✓ Geverifieerd';
  ok.addEventListener('click', confirmSafety);
  banner.append(text, show, ok);
  wrap.insertBefore(banner, wrap.firstChild);
  return banner;
}

export function showSafetyBanner(conv) {
  if (!conv || conv._safetyVerified === true) return;
  setInputState(false, PLACEHOLDER_VERIFY, '0.4');
  const banner = ensureSafetyBanner();
  if (banner) banner.style.display = 'flex';
}

export function confirmSafety() {
  const conv = activeConv();
  if (!conv) return;
  conv._safetyVerified = true;
  _s('safety-banner', 'none');
  if (conv.sendChainKey) setInputState(true, PLACEHOLDER_READY, '1');
  sysMsg(conv, '[✓] Veiligheidsnummers geverifieerd — gesprek beveiligd.');
}

// ---- paste box ------------------------------------------------------------------

export function togglePaste() {
  const box = $('paste-ov');
  if (!box) return;
  if (box.style.display === 'block') {
    hidePaste();
    return;
  }
  box.style.display = 'block';
  const ta = $('paste-ta');
  if (ta) ta.value = '';
  const err = $('paste-err');
  if (err) err.textContent = '';
  ta?.focus();
}

export function hidePaste() {
  _s('paste-ov', 'none');
}

// ---- app menu and sidebar ---------------------------------------------------------

export function toggleAppMenu() {
  const menu = $('app-menu');
  if (!menu) return;
  menu.style.display = menu.style.display === 'flex' ? 'none' : 'flex';
}

export function closeAppMenu() {
  _s('app-menu', 'none');
}

export function openSidebar() {
  const side = $('sidebar-panel');
  if (side) side.style.transform = 'translateX(0)';
  _s('mob-ov', 'block');
}

export function closeSidebar() {
  const side = $('sidebar-panel');
  if (side) side.style.transform = '';
  _s('mob-ov', 'none');
}

// ---- small utilities -----------------------------------------------------------------

export function autoResize(area) {
  if (!area) return;
  area.style.height = 'auto';
  const full = area.scrollHeight;
  area.style.height = `${Math.min(full, INPUT_MAX_PX)}px`;
  area.style.overflowY = full > INPUT_MAX_PX ? 'auto' : 'hidden';
}
