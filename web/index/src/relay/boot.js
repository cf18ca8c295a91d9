// Start-up of the relay link: derive the addresses, wire the relay button, hand
// the shell its relay hooks and start the periodic tasks for the page's life.
import { $ } from '../core/dom.js';
import { onIdentityReplaced } from '../core/identity.js';
import { registerShellHooks } from '../screens/hooks.js';
import { relayAddresses, relayState, whenRelayConfigured } from './state.js';
import { broadcastPresence, openRelay, relayJoinOnce, toggleRelay } from './link.js';
import { requestRoom, targetHashFromIdentityHash } from './rooms.js';
import { expirePresenceEntries } from './dispatch.js';
import { fetchStats } from './stats.js';

const PRESENCE_EVERY_MS = 10000;
const STATS_EVERY_MS = 15000;
const KEEPALIVE_EVERY_MS = 600000;
const EXPIRY_EVERY_MS = 5000;

registerShellHooks({ openRelay, relayUp: () => relayState.relayOn });
$('relay-btn')?.addEventListener('click', toggleRelay);

whenRelayConfigured();
// A new identity is reachable at once: its request room joined, its name announced.
onIdentityReplaced((identity) => {
  if (identity.myIdentityHash) relayJoinOnce(requestRoom(targetHashFromIdentityHash(identity.myIdentityHash)));
  broadcastPresence();
});
// The layer may have opened (address fragment "#app") before this hook existed.
if ($('app')?.style.display === 'flex') openRelay();

setInterval(() => {
  if (relayState.relayOn) broadcastPresence();
}, PRESENCE_EVERY_MS);
setInterval(() => {
  if (relayState.relayOn) fetchStats();
}, STATS_EVERY_MS);
setInterval(() => {
  // Keeps a relay host that sleeps when idle awake, whether the link is on or off.
  const api = relayAddresses()?.RELAY_API;
  if (api) fetch(api + '/health', { credentials: 'omit', cache: 'no-store' }).catch(() => {});
}, KEEPALIVE_EVERY_MS);
setInterval(expirePresenceEntries, EXPIRY_EVERY_MS);
