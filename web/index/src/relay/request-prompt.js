// The prompt for an incoming connection request, and accepting it with one click.
import { $ } from '../core/dom.js';
import { san } from '../core/bytes.js';
import { convs, doConnect } from '../session/conversations.js';
import { MAX } from '../session/record.js';
import { showConnect } from '../screens/shell.js';

export const PROMPT_ID = 'incoming-request-toast';
const PROMPT_SHOW_MS = 60000;
const PROMPT_FADE_MS = 500;
const FILL_AFTER_MS = 80;
const ACCENT = '#00ff9d';

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function button(text, className, onClick) {
  const node = el('button', className, text);
  node.type = 'button';
  node.addEventListener('click', onClick);
  return node;
}

// The avatar hint is accepted for callers that pass one; the prompt shows the initial.
export function showIncomingRequest(nick, bundle, _avatarHint) {
  $(PROMPT_ID)?.remove();
  const name = san(String(nick), 20);
  const box = el('div');
  box.id = PROMPT_ID;
  Object.assign(box.style, {
    position: 'fixed',
    bottom: '80px',
    left: '50%',
    transform: 'translateX(-50%)',
    zIndex: '99999',
    width: '320px',
    maxWidth: '90vw',
    transition: `opacity ${PROMPT_FADE_MS}ms`,
  });
  const panel = el('div', 'rounded-xl p-4 flex flex-col gap-3 text-[#e2e4e8]');
  Object.assign(panel.style, {
    background: '#1a1d22',
    border: '2px solid rgba(0,255,157,.5)',
    boxShadow: '0 25px 50px rgba(0,255,157,.2)',
  });

  const head = el('div', 'flex items-center gap-3');
  const avatar = el('div', 'flex items-center justify-center rounded-full font-bold text-lg flex-shrink-0', name.charAt(0).toUpperCase());
  avatar.dataset.role = 'avatar';
  Object.assign(avatar.style, { width: '40px', height: '40px', color: ACCENT, background: 'rgba(0,255,157,.12)' });
  const titles = el('div', 'flex-1 min-w-0');
  titles.append(el('p', 'font-semibold', ' Inkomend verzoek'));
  const who = el('p', 'text-xs text-[#9aa0ac] truncate');
  const nickSpan = el('span', 'text-[#e2e4e8]', name);
  nickSpan.dataset.role = 'nick';
  who.append(nickSpan, document.createTextNode(' wil verbinden'));
  titles.append(who);
  const close = button('✕', 'text-[#9aa0ac] hover:text-white px-1', () => box.remove());
  head.append(avatar, titles, close);

  const body = el('p', 'text-xs text-[#c8ccd4]', 'Plak ook jouw adres bij je amice, of klik Accepteer om direct terug te verbinden.');
  body.append(el('b', '', ' Accepteer'));

  const actions = el('div', 'flex gap-2');
  const accept = button('>> Accepteer & verbind', 'flex-1 px-3 py-2 rounded font-semibold text-sm text-[#0c0e10]', () =>
    acceptIncomingRequest(encodeURIComponent(bundle), name),
  );
  accept.style.background = ACCENT;
  const later = button('Later', 'px-3 py-2 rounded border border-[#2a2d35] text-sm text-[#9aa0ac]', () => box.remove());
  actions.append(accept, later);

  panel.append(head, body, actions);
  box.append(panel);
  document.body.appendChild(box);
  // Removes whatever prompt is on screen by then, a newer one included.
  setTimeout(() => {
    const shown = $(PROMPT_ID);
    if (!shown) return;
    shown.style.opacity = '0';
    setTimeout(() => shown.remove(), PROMPT_FADE_MS);
  }, PROMPT_SHOW_MS);
}

export function acceptIncomingRequest(encodedBundle, nick) {
  let bundle;
  try {
    bundle = decodeURIComponent(encodedBundle);
  } catch {
    return;
  }
  $(PROMPT_ID)?.remove();
  showConnect();
  if (convs.length >= MAX) return;
  setTimeout(() => {
    const key = $('peer-key');
    const name = $('peer-name');
    if (key) key.value = bundle;
    if (name) name.value = nick;
    doConnect();
  }, FILL_AFTER_MS);
}
