// Connection requests over the relay: announcing the user to a peer whose address
// was pasted, and prompting the user when a peer announces itself.
import { identity } from '../core/identity-state.js';
import { convs } from '../session/conversations.js';
import { showToast } from '../screens/toast.js';
import { renderPresenceDebounced } from '../screens/presence.js';
import { relayState, socketOpen } from './state.js';
import { joinMessage, packetMessage, requestJoinMessage } from './wire.js';
import { requestRoom, targetHashFromIdentityHash } from './rooms.js';
import { RequestRateLimiter } from './request-rate.js';
import {
  chatIdWithPeer,
  ecdhKeyBytes,
  openConnRequest,
  requestAddressedToUs,
  sealConnRequest,
} from './conn-request.js';
import { relaySendText } from './link.js';
import { showIncomingRequest } from './request-prompt.js';

const RETRY_DELAYS_MS = [2000, 5000];
const SEEN_FOR_MS = 30000;

const rateLimiter = new RequestRateLimiter();
// Sender keys prompted within the last 30 s: the copies of one request prompt once.
export const seenConnRequests = new Set();

function parseBundle(theirBundle) {
  if (theirBundle && typeof theirBundle === 'object') return theirBundle;
  try {
    return JSON.parse(theirBundle);
  } catch {
    return null;
  }
}

async function sendRequestAttempt(keyBytes) {
  try {
    const payload = await sealConnRequest(keyBytes, identity.myBundle, Date.now());
    if (!socketOpen()) return;
    const room = requestRoom(payload.targetHash);
    relaySendText(requestJoinMessage(room));
    relaySendText(packetMessage(room, payload.ts, payload));
  } catch {
    // A failed attempt ends silently; the next copy may still go out.
  }
}

export async function broadcastConnRequest(theirBundle) {
  const bundle = parseBundle(theirBundle);
  if (bundle && typeof bundle === 'object') {
    if (!bundle.ecdh || typeof bundle.ecdh !== 'string') return;
    if (!rateLimiter.allow(bundle.ecdh, Date.now())) {
      showToast('[!] Te veel verbindingsverzoeken — wacht even');
      return;
    }
  }
  if (!relayState.relayOn || !socketOpen() || !identity.myBundle) return;
  const keyBytes = ecdhKeyBytes(bundle?.ecdh);
  if (!keyBytes) return;
  await sendRequestAttempt(keyBytes);
  for (const delay of RETRY_DELAYS_MS) setTimeout(() => sendRequestAttempt(keyBytes), delay);
}

function hasConversationWith(peerKey) {
  const key = peerKey.toLowerCase();
  return convs.some((c) => typeof c.peerECDH === 'string' && c.peerECDH.toLowerCase() === key);
}

// Joins the room that setup will compute with this peer, so the relay starts
// delivering the requester's packets; they wait in the early buffer until accepted.
async function preJoin(peerKey) {
  try {
    const room = await chatIdWithPeer(identity.myKP.privateKey, peerKey);
    if (socketOpen()) relaySendText(joinMessage(room, identity.myNick));
  } catch {
    // The room is joined on accept instead.
  }
}

export function receiveConnRequest(pay) {
  const { myIdentityHash, myKP } = identity;
  if (!myIdentityHash || !myKP) return;
  if (!requestAddressedToUs(pay, targetHashFromIdentityHash(myIdentityHash), Date.now())) return;
  handleRequest(pay, myKP).catch(() => {});
}

async function handleRequest(pay, myKP) {
  const { bundleText, nick, peerKey } = await openConnRequest(pay, myKP.privateKey);
  // Test and insertion in one step after decryption: of concurrent copies only
  // the first to finish prompts.
  const seenKey = peerKey.toLowerCase();
  if (seenConnRequests.has(seenKey) || hasConversationWith(peerKey)) return;
  seenConnRequests.add(seenKey);
  setTimeout(() => seenConnRequests.delete(seenKey), SEEN_FOR_MS);
  await preJoin(peerKey);
  relayState.presenceMap.set(nick, { nick, bundle: bundleText, avatarHint: '', ts: Date.now() });
  renderPresenceDebounced();
  showIncomingRequest(nick, bundleText, '');
}
