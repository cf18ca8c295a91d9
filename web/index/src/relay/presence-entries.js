// Presence entries: which announcements are taken, when they expire, and how the
// list is ordered and labelled. No DOM.
import { isHex, validNick } from '../core/bytes.js';

// A sender's clock may be ahead; an announcement stamped further ahead than this
// would sit on top of the list and never expire.
const PRESENCE_MAX_AHEAD_MS = 30000;

// Reads a presence payload of another user: { remove: nick }, { entry }, or null
// when it is to be ignored.
export function readPresence(pay, myNick, now) {
  if (pay.pType !== 'presence' || !pay.nick || pay.nick === myNick) return null;
  if (pay.invisible) return { remove: pay.nick };
  if (typeof pay.bundle !== 'string' || !validNick(pay.nick)) return null;
  let bundle;
  try {
    bundle = JSON.parse(pay.bundle);
  } catch {
    return null;
  }
  if (!bundle || !isHex(bundle.ecdh, 130)) return null;
  if (!Number.isFinite(pay.ts) || pay.ts - now > PRESENCE_MAX_AHEAD_MS) return null;
  const avatarHint = typeof pay.avatarHint === 'string' ? pay.avatarHint : '';
  return { entry: { nick: pay.nick, bundle: pay.bundle, avatarHint, ts: pay.ts } };
}

// Entries without a usable time, or older than 2.5 announcement intervals, go.
export const PRESENCE_TTL_MS = 25000;

export function expirePresence(presenceMap, now) {
  let removed = false;
  for (const [nick, entry] of presenceMap) {
    if (!Number.isFinite(entry.ts) || now - entry.ts > PRESENCE_TTL_MS) {
      presenceMap.delete(nick);
      removed = true;
    }
  }
  return removed;
}

// Newest first; the sort is stable, so equal times keep their insertion order.
export function sortedPresence(presenceMap) {
  return [...presenceMap.values()].sort((a, b) => (b.ts || 0) - (a.ts || 0));
}

const AGE_SHOWN_FROM_MIN = 2;

export function presenceStatus(ts, now) {
  const minutes = Math.floor((now - ts) / 60000);
  return minutes >= AGE_SHOWN_FROM_MIN ? `* online ${minutes}m` : '* online';
}
