// The hint shown when the page has no relay address: how to give it one.
/* global QUELLMAR_DEPLOYMENT */
const TIP_SHOW_MS = 15000;
const TIP_FADE_MS = 400;

function codeBox(lines) {
  const pre = document.createElement('pre');
  pre.className = 'mt-1 p-2 rounded bg-[#0c0e10] text-[#00ff9d] text-[11px] whitespace-pre-wrap break-all';
  pre.textContent = lines.join('\n');
  return pre;
}

export function showRelayConfigTip() {
  if (document.getElementById('relay-tip')) return;
  const box = document.createElement('div');
  box.id = 'relay-tip';
  box.className = 'rounded border border-[#2a2d35] bg-[#111214] p-3 text-xs text-[#d8dce4]';
  Object.assign(box.style, {
    position: 'fixed',
    bottom: '70px',
    right: '16px',
    maxWidth: '280px',
    zIndex: '9999',
    transition: `opacity ${TIP_FADE_MS}ms`,
  });
  const title = document.createElement('p');
  title.className = 'font-semibold mb-1';
  title.textContent = ' Relay instellen (optioneel)';
  const line = document.createElement('p');
  line.textContent = 'Voeg toe aan HTML voor </head>:';
  const clear = codeBox([`window._QUELLMAR_RELAY = '${QUELLMAR_DEPLOYMENT.relay_url}';`]);
  const onion = codeBox(['// Via Tor (.onion):', `window._QUELLMAR_RELAY_ONION = '${QUELLMAR_DEPLOYMENT.relay_onion}';`]);
  const close = document.createElement('button');
  close.type = 'button';
  close.className = 'mt-2 px-3 py-1 rounded border border-[#2a2d35]';
  close.textContent = 'Sluiten';
  close.addEventListener('click', () => box.remove());
  box.append(title, line, clear, onion, close);
  document.body.appendChild(box);
  setTimeout(() => {
    box.style.opacity = '0';
    setTimeout(() => box.remove(), TIP_FADE_MS);
  }, TIP_SHOW_MS);
}
