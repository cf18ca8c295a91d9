// The link state in the top bar and on the welcome screen, and the 30-second
// connect countdown (it only informs; it never aborts or repeats an attempt).
import { $ } from '../core/dom.js';
import { relayAddresses, relayState } from './state.js';
import { fetchStats } from './stats.js';
import { broadcastPresence } from './link.js';

const DOT_BASE = 'w-2 h-2 rounded-full flex-shrink-0 transition-all ';
const COUNTDOWN_S = 30;

function setDisplay(id, display) {
  const node = $(id);
  if (node) node.style.display = display;
}

function welcomeHint(title, sub) {
  const hint = $('relay-welcome-hint');
  if (!hint) return;
  hint.style.display = '';
  const titleNode = hint.querySelector('.relay-hint-title');
  if (titleNode && title !== undefined) titleNode.textContent = title;
  const subNode = hint.querySelector('.relay-hint-sub');
  if (subNode && sub !== undefined) subNode.textContent = sub;
}

function welcomePresence(shown) {
  $('welcome-presence')?.classList.toggle('hidden', !shown);
}

function ledgerDot(colour) {
  const dot = $('ledger-online-count');
  if (dot) dot.style.background = colour;
}

export function setRelayUI(state) {
  const onion = Boolean(relayAddresses()?.IS_ONION);
  const dot = $('rl-dot');
  const label = $('rl-lbl');
  const show = (colour, text) => {
    if (dot) dot.className = DOT_BASE + colour;
    if (label) label.textContent = text;
  };
  if (state === 'on') {
    show(onion ? 'bg-purple-400' : 'bg-green-400', onion ? '[TOR] Tor' : ' Online');
    stopRelayCountdown();
    setDisplay('relay-welcome-hint', 'none');
    welcomePresence(true);
    setDisplay('online-badge', 'flex');
    ledgerDot('#00ff9d');
    setTimeout(fetchStats, 500);
    setTimeout(broadcastPresence, 1000);
  } else if (state === 'con') {
    show('bg-yellow-400', onion ? '[TOR] Tor…' : '⏳ Verbinden…');
    setDisplay('online-badge', 'none');
    ledgerDot('#3d4149');
    startRelayCountdown();
    welcomeHint('Relay verbindt… even geduld');
  } else if (state === 'err') {
    show('bg-red-500', '[ERR] Relay fout');
    stopRelayCountdown();
    setDisplay('online-badge', 'none');
    welcomeHint('Relay verbinding mislukt', '-> Klik op de relay-knop om opnieuw te proberen');
    welcomePresence(false);
  } else {
    show('bg-[#3d4149]', 'Offline');
    stopRelayCountdown();
    setDisplay('online-badge', 'none');
    welcomeHint('Klik op "Offline" om online te gaan', '-> Wordt  Online. Maximaal 30 sec.');
    welcomePresence(false);
  }
}

export function startRelayCountdown() {
  stopRelayCountdown();
  let secs = COUNTDOWN_S;
  const label = $('relay-countdown-lbl');
  if (label) label.textContent = `⏳ ${secs}s`;
  setDisplay('relay-countdown-badge', 'flex');
  relayState.relayCountdownTimer = setInterval(() => {
    secs -= 1;
    const left = Math.max(0, secs);
    const label = $('relay-countdown-lbl');
    if (label) label.textContent = `⏳ ${left}s`;
    if (!relayState.relayOn) welcomeHint(undefined, `-> Server wekt op… nog ~${left} seconden`);
    if (secs <= 0 || relayState.relayOn) stopRelayCountdown();
  }, 1000);
}

export function stopRelayCountdown() {
  if (relayState.relayCountdownTimer !== null) clearInterval(relayState.relayCountdownTimer);
  relayState.relayCountdownTimer = null;
  setDisplay('relay-countdown-badge', 'none');
}
