// Self-destruct settings and the expiry rule for a conversation's messages. No DOM.

// Minutes; 0 is off.
export const DEST = Object.freeze([0, 5, 10, 30]);
export const SWEEP_MS = 15000;
export const DESTRUCT_ON_COLOR = '#f59e0b';

// off -> 5 -> 10 -> 30 -> off; an unknown value counts as off.
export function nextDestruct(current) {
  const at = DEST.indexOf(Number(current) || 0);
  return DEST[(Math.max(at, 0) + 1) % DEST.length];
}

export function destructLabel(minutes) {
  return minutes ? `[TTL] Wis na ${minutes}min` : '[TTL] Auto-wis';
}

export function destructNotice(minutes) {
  return minutes ? `[DEL] Berichten verdwijnen na ${minutes} minuten.` : 'Auto-wis uitgeschakeld.';
}

// Keeps system lines and every message younger than the limit. An entry without
// a recorded moment (none should exist) is kept rather than guessed at.
export function sweepMessages(msgs, minutes, nowMs) {
  if (!minutes) return { kept: msgs, dropped: 0 };
  const limit = minutes * 60 * 1000;
  const kept = msgs.filter((m) => m.dir === 'sys' || typeof m._at !== 'number' || nowMs - m._at < limit);
  return { kept, dropped: msgs.length - kept.length };
}
