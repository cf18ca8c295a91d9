// Presence entries: which announcements count, expiry, order and the age label.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readPresence, expirePresence, sortedPresence, presenceStatus } from '../../web/index/src/relay/presence-entries.js';

const ECDH = '04' + 'a1'.repeat(64);

describe('reading presence of others', () => {
  const now = 1_000_000;
  const good = { pType: 'presence', nick: 'Rode Uil', bundle: JSON.stringify({ ecdh: ECDH, nick: 'Rode Uil' }), avatarHint: 'ab'.repeat(8), ts: now - 1000 };
  const ignored = [
    ['own nickname', { ...good, nick: 'Ik Zelf' }],
    ['21-character nickname', { ...good, nick: 'a'.repeat(21) }],
    ['nickname with a slash', { ...good, nick: 'a/b' }],
    ['markup in nickname', { ...good, nick: '<b>x</b>' }],
    ['missing bundle', { ...good, bundle: undefined }],
    ['bundle not JSON', { ...good, bundle: '{' }],
    ['bundle as object', { ...good, bundle: { ecdh: ECDH } }],
    ['ecdh of 128 hex', { ...good, bundle: JSON.stringify({ ecdh: ECDH.slice(0, 128) }) }],
    ['ecdh of 132 hex', { ...good, bundle: JSON.stringify({ ecdh: ECDH + 'ab' }) }],
    ['ecdh not hex', { ...good, bundle: JSON.stringify({ ecdh: 'zz' + ECDH.slice(2) }) }],
    ['empty nickname', { ...good, nick: '' }],
    ['other pType', { ...good, pType: 'conn_request' }],
    ['time not a number', { ...good, ts: 'soon' }],
    ['time far ahead of the local clock', { ...good, ts: now + 120000 }],
  ];
  for (const [name, pay] of ignored) {
    test(`ignores ${name}`, () => assert.equal(readPresence(pay, 'Ik Zelf', now), null));
  }

  test('accepts a valid announcement as an entry', () => {
    assert.deepEqual(readPresence(good, 'Ik Zelf', now), {
      entry: { nick: 'Rode Uil', bundle: good.bundle, avatarHint: 'ab'.repeat(8), ts: now - 1000 },
    });
  });

  test('invisible removes even an invalid nickname, but never the own', () => {
    assert.deepEqual(readPresence({ pType: 'presence', nick: '<x>/y'.repeat(9), invisible: true }, 'Ik Zelf', now), {
      remove: '<x>/y'.repeat(9),
    });
    assert.equal(readPresence({ pType: 'presence', nick: 'Ik Zelf', invisible: true }, 'Ik Zelf', now), null);
  });
});

test('presence expiry drops entries older than 25 s or without a time', () => {
  const now = 500_000;
  const map = new Map([
    ['fresh', { ts: now - 24_999 }],
    ['edge', { ts: now - 25_000 }],
    ['old', { ts: now - 25_001 }],
    ['none', {}],
    ['text', { ts: 'x' }],
  ]);
  assert.equal(expirePresence(map, now), true);
  assert.deepEqual([...map.keys()], ['fresh', 'edge']);
  assert.equal(expirePresence(map, now), false);
});

describe('order and label', () => {
  test('newest first, equal times keep insertion order, missing time last', () => {
    const map = new Map([
      ['a', { nick: 'a', ts: 100 }],
      ['b', { nick: 'b', ts: 300 }],
      ['c', { nick: 'c' }],
      ['d', { nick: 'd', ts: 300 }],
      ['e', { nick: 'e', ts: 200 }],
    ]);
    assert.deepEqual(sortedPresence(map).map((p) => p.nick), ['b', 'd', 'e', 'a', 'c']);
  });

  test('age is shown from two whole minutes on', () => {
    const now = 10_000_000;
    const cases = [
      [now, '* online'],
      [now - 60_000, '* online'],
      [now - 119_999, '* online'],
      [now - 120_000, '* online 2m'],
      [now - 180_000, '* online 3m'],
      [now + 5_000, '* online'],
    ];
    for (const [ts, label] of cases) assert.equal(presenceStatus(ts, now), label, `${now - ts} ms`);
  });
});
