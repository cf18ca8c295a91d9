// Self-destruct rules and the texts the conversation screens derive from records.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { DEST, nextDestruct, destructLabel, destructNotice, sweepMessages } from '../../web/index/src/screens/destruct.js';
import {
  fmtSize,
  packetPreview,
  listPreview,
  initialOf,
  chatStatus,
  snCopyText,
  auditFields,
  testPingText,
} from '../../web/index/src/screens/message-format.js';
import { now } from '../../web/index/src/screens/toast.js';

describe('self-destruct setting', () => {
  test('cycles off -> 5 -> 10 -> 30 -> off and treats unknown values as off', () => {
    assert.deepEqual([...DEST], [0, 5, 10, 30]);
    const cases = [
      [0, 5], [undefined, 5], [null, 5], [5, 10], [10, 30], [30, 0], [7, 5], ['10', 30],
    ];
    for (const [from, to] of cases) assert.equal(nextDestruct(from), to, `from ${from}`);
    let value = 0;
    for (let i = 0; i < 4; i++) value = nextDestruct(value);
    assert.equal(value, 0, 'four presses return to off');
  });

  test('button and system-line texts', () => {
    const cases = [
      [0, '[TTL] Auto-wis', 'Auto-wis uitgeschakeld.'],
      [5, '[TTL] Wis na 5min', '[DEL] Berichten verdwijnen na 5 minuten.'],
      [30, '[TTL] Wis na 30min', '[DEL] Berichten verdwijnen na 30 minuten.'],
    ];
    for (const [minutes, label, notice] of cases) {
      assert.equal(destructLabel(minutes), label);
      assert.equal(destructNotice(minutes), notice);
    }
  });
});

describe('auto-delete sweep', () => {
  const MIN = 60_000;
  const t0 = 1_700_000_000_000;
  const msgs = [
    { dir: 'sys', data: { text: 'old system line' }, _at: t0 - 60 * MIN },
    { dir: 'sent', data: {}, _at: t0 - 6 * MIN },
    { dir: 'recv', data: {}, _at: t0 - 5 * MIN },
    { dir: 'recv', data: {}, _at: t0 - 5 * MIN + 1 },
    { dir: 'sent', data: {}, _at: t0 - 4 * MIN },
  ];

  test('keeps system lines and messages younger than the limit', () => {
    const { kept, dropped } = sweepMessages(msgs, 5, t0);
    assert.equal(dropped, 2);
    assert.deepEqual(kept.map((m) => m._at), [t0 - 60 * MIN, t0 - 5 * MIN + 1, t0 - 4 * MIN]);
  });

  test('does nothing when the setting is off, and keeps entries without a moment', () => {
    assert.equal(sweepMessages(msgs, 0, t0).dropped, 0);
    assert.equal(sweepMessages([{ dir: 'sent', data: {} }], 5, t0).dropped, 0);
  });

  test('a longer setting keeps what a shorter one drops', () => {
    assert.equal(sweepMessages(msgs, 10, t0).dropped, 0);
    assert.equal(sweepMessages(msgs, 10, t0 + 5 * MIN).dropped, 2);
  });
});

describe('message texts', () => {
  test('fmtSize switches units at 1024 and 1048576 bytes', () => {
    const cases = [
      [0, '0B'], [1023, '1023B'], [1024, '1.0KB'], [1536, '1.5KB'],
      [1048575, '1024.0KB'], [1048576, '1.0MB'], [10 * 1048576, '10.0MB'], [undefined, '0B'],
    ];
    for (const [bytes, text] of cases) assert.equal(fmtSize(bytes), text, `size ${bytes}`);
  });

  test('packet preview: first 55 characters, always followed by an ellipsis', () => {
    const long = 'x'.repeat(200);
    assert.equal(packetPreview(long), `${'x'.repeat(55)}…`);
    assert.equal(packetPreview('{"v":1}'), '{"v":1}…');
    assert.equal(packetPreview('y'.repeat(55)), `${'y'.repeat(55)}…`);
  });

  test('list preview follows the last message', () => {
    const cases = [
      [[], 'RELAY_ONLINE'],
      [[{ dir: 'sent', data: {} }], '[SEND] Verstuurd'],
      [[{ dir: 'sent', data: {} }, { dir: 'recv', data: {} }], '[RECV] Ontvangen'],
      [[{ dir: 'recv', data: {} }, { dir: 'sys', data: { text: '<b>x</b>' } }], '<b>x</b>'],
    ];
    for (const [msgs, text] of cases) assert.equal(listPreview(msgs), text);
  });

  test('initial letter, status line and safety-number copy text', () => {
    assert.equal(initialOf('karin'), 'K');
    assert.equal(initialOf('😀 x'), '😀');
    assert.equal(initialOf(''), '');
    assert.equal(chatStatus(false), 'Verbonden · quantum-veilig [LOCK]');
    assert.equal(chatStatus(true), ' Relay · Verbonden · quantum-veilig [LOCK]');
    const nums = ['01234', '56789', '11111', '22222', '33333', '44444', '55555', '66666'];
    assert.equal(snCopyText(nums), 'QUELLMAR veiligheidsnummers:\n01234  56789  11111  22222  33333  44444  55555  66666');
  });

  test('audit fields of a fresh and a used conversation', () => {
    assert.deepEqual(auditFields({ sendSeq: 0, recvSeq: 0, tagsCnt: 0 }), { kx: '—', rnd: '#0/0', tags: '0', kem: 0, rep: 0 });
    assert.deepEqual(
      auditFields({ kxType: 'ECDH P-256', sendSeq: 1210, recvSeq: 1207, tagsCnt: 8, kemCnt: 2, repCnt: 1 }),
      { kx: 'ECDH P-256', rnd: '#1210/1207', tags: '8', kem: 2, rep: 1 },
    );
  });

  test('clock texts use two-digit hours and minutes', () => {
    const d = new Date(2024, 0, 2, 4, 5, 6);
    assert.equal(now(d), '04:05');
    assert.equal(testPingText(d), '[TEST] Ping 04:05:06');
  });
});
