// Texts the conversation screens derive from records. No DOM.

export const PKT_PREVIEW_CHARS = 55;

export function fmtSize(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1024) return `${n}B`;
  if (n < 1048576) return `${(n / 1024).toFixed(1)}KB`;
  return `${(n / 1048576).toFixed(1)}MB`;
}

// The packet box always ends in an ellipsis, also for a short packet.
export function packetPreview(pkt) {
  return `${String(pkt ?? '').slice(0, PKT_PREVIEW_CHARS)}…`;
}

export function listPreview(msgs) {
  const last = msgs && msgs.length ? msgs[msgs.length - 1] : null;
  if (!last) return 'RELAY_ONLINE';
  if (last.dir === 'sent') return '[SEND] Verstuurd';
  if (last.dir === 'recv') return '[RECV] Ontvangen';
  return String(last.data?.text ?? '');
}

export function initialOf(name) {
  return Array.from(String(name ?? ''))[0]?.toUpperCase() ?? '';
}

export function chatStatus(relayUp) {
  return `${relayUp ? ' Relay · ' : ''}Verbonden · quantum-veilig [LOCK]`;
}

export function snCopyText(nums) {
  return `QUELLMAR veiligheidsnummers:\n${nums.join('  ')}`;
}

export function auditFields(conv) {
  return {
    kx: conv.kxType || '—',
    rnd: `#${conv.sendSeq ?? 0}/${conv.recvSeq ?? 0}`,
    tags: String(conv.tagsCnt ?? 0),
    kem: conv.kemCnt || 0,
    rep: conv.repCnt || 0,
  };
}

// "[TEST] Ping 14:05:33"
export function testPingText(date = new Date()) {
  return `[TEST] Ping ${date.toLocaleTimeString('nl-NL', { hour: '2-digit', minute: '2-digit', second: '2-digit' })}`;
}
