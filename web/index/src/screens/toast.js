// One-line notices at the bottom of the window, and the clock text of messages.

const TOAST_SHOW_MS = 3500;
const TOAST_FADE_MS = 400;
// Above the application layer and its modal, below the full-window guard overlays.
const TOAST_Z = '9000';

// Local time as "HH:MM" in the Dutch locale.
export function now(date = new Date()) {
  return date.toLocaleTimeString('nl-NL', { hour: '2-digit', minute: '2-digit' });
}

// The second argument is accepted for callers that pass one and is not used.
export function showToast(text, _unused, background) {
  const box = document.createElement('div');
  box.className = 'toast';
  box.textContent = String(text ?? '');
  Object.assign(box.style, {
    position: 'fixed',
    bottom: '20px',
    left: '50%',
    transform: 'translateX(-50%)',
    background: background || '#111214',
    color: '#d8dce4',
    whiteSpace: 'nowrap',
    padding: '10px 18px',
    borderRadius: '10px',
    border: '1px solid #2a2d35',
    fontSize: '13px',
    zIndex: TOAST_Z,
    opacity: '1',
    transition: `opacity ${TOAST_FADE_MS}ms`,
    pointerEvents: 'none',
  });
  document.body.appendChild(box);
  setTimeout(() => {
    box.style.opacity = '0';
    setTimeout(() => box.remove(), TOAST_FADE_MS);
  }, TOAST_SHOW_MS);
  return box;
}
