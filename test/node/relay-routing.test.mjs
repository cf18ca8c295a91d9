// Which relay is used, how rooms find conversations, the early packet buffer and
// the request rate limit.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { deriveRelayAddresses } from '../../web/index/src/relay/addresses.js';
import { findConvForRoom, incomingRoom, requestRoom, targetHashFromIdentityHash } from '../../web/index/src/relay/rooms.js';
import { EarlyPacketBuffer, EARLY_ROOMS_MAX } from '../../web/index/src/relay/early-packets.js';
import { RequestRateLimiter } from '../../web/index/src/relay/request-rate.js';

describe('relay address derivation', () => {
  const ONION = 'ws://relayabc.onion';
  const cases = [
    {
      name: 'clear relay from a web host',
      in: { clear: 'wss://relay.example', onion: ONION, protocol: 'https:', hostname: 'example.org' },
      out: { RELAY_WS: 'wss://relay.example', IS_ONION: false, USE_ONION: false, RELAY_API: 'https://relay.example', RELAY_ONION: ONION },
    },
    {
      name: 'ws becomes http',
      in: { clear: 'ws://127.0.0.1:9000', onion: '', protocol: 'http:', hostname: '127.0.0.1' },
      out: { RELAY_WS: 'ws://127.0.0.1:9000', RELAY_API: 'http://127.0.0.1:9000' },
    },
    {
      name: 'file page without clear setting uses the local relay',
      in: { clear: '', onion: ONION, protocol: 'file:', hostname: '' },
      out: { RELAY_WS: 'ws://localhost:8080', RELAY_CLEAR: 'ws://localhost:8080', RELAY_API: 'http://localhost:8080' },
    },
    {
      name: 'localhost page without clear setting',
      in: { clear: undefined, onion: undefined, protocol: 'http:', hostname: 'localhost' },
      out: { RELAY_WS: 'ws://localhost:8080', RELAY_ONION: '' },
    },
    {
      name: 'other host without clear setting has no relay',
      in: { clear: '', onion: ONION, protocol: 'https:', hostname: 'example.org' },
      out: { RELAY_WS: '', RELAY_API: '', IS_ONION: false },
    },
    {
      name: 'page loaded over Tor uses the onion relay and has no HTTP base',
      in: { clear: 'wss://relay.example', onion: ONION, protocol: 'http:', hostname: 'site.onion' },
      out: { USE_ONION: true, RELAY_WS: ONION, IS_ONION: true, RELAY_API: '' },
    },
    {
      name: 'onion host without onion setting stays clear',
      in: { clear: 'wss://relay.example', onion: '', protocol: 'http:', hostname: 'site.onion' },
      out: { USE_ONION: false, RELAY_WS: 'wss://relay.example' },
    },
    {
      name: 'a clear setting that names an onion host counts as onion',
      in: { clear: 'ws://other.onion', onion: '', protocol: 'https:', hostname: 'example.org' },
      out: { IS_ONION: true, RELAY_API: '' },
    },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const got = deriveRelayAddresses(c.in);
      for (const [key, value] of Object.entries(c.out)) assert.equal(got[key], value, key);
      assert.ok(Object.isFrozen(got));
    });
  }
});

describe('rooms', () => {
  const A = 'a1b2c3d4'.repeat(8);
  const B = 'ffee0011'.repeat(8);
  const convs = [{ chatId: null }, { chatId: A, id: 1 }, { chatId: B, id: 2 }];
  const cases = [
    ['full chat id', A, 1],
    ['first 8 characters and ellipsis', incomingRoom(A.slice(0, 8) + '…'), 1],
    ['16-character prefix with ellipsis', incomingRoom(B.slice(0, 16) + '…'), 2],
    ['room longer than the chat id prefix', B.slice(0, 8) + 'zzzz', 2],
    ['unknown room', '12345678'.repeat(8), undefined],
    ['empty room', incomingRoom(undefined), undefined],
    ['presence room', '__presence__', undefined],
  ];
  for (const [name, room, id] of cases) {
    test(`finds conversation by ${name}`, () => assert.equal(findConvForRoom(convs, room)?.id, id));
  }

  test('request room is __req__ and 32 hex of the identity hash', () => {
    const hash = Uint8Array.from({ length: 32 }, (_, i) => 255 - i);
    const room = requestRoom(targetHashFromIdentityHash(hash));
    assert.equal(room, '__req__' + 'fffefdfcfbfaf9f8f7f6f5f4f3f2f1f0');
    assert.equal(room.length, 39);
  });
});

describe('early packet buffer', () => {
  const CHAT = '0123456789abcdef'.repeat(4);
  const msg = (seq, payload = { iv: 'aa', ct: 'bb' }) => ({ type: 'packet', chatHash: CHAT, seq, payload });

  test('replays in arrival order, only conversation packets, then forgets the room', () => {
    const buf = new EarlyPacketBuffer();
    buf.add(CHAT, msg(12));
    buf.add(CHAT, msg(10));
    buf.add(CHAT, msg(11, { pType: 'presence' }));
    buf.add(CHAT, { type: 'packet', chatHash: CHAT, seq: 13, payload: null });
    buf.add(CHAT, msg(11, { type: 'file', iv: 'cc', ct: 'dd' }));
    const pkts = buf.take(CHAT);
    assert.deepEqual(pkts.map((p) => p.seq), [12, 10, 11]);
    assert.deepEqual(pkts[2], { v: 'quellmar-v2', type: 'file', seq: 11, iv: 'cc', ct: 'dd' });
    assert.deepEqual(buf.take(CHAT), []);
    assert.equal(buf.size, 0);
  });

  test('keeps 20 per room and drops the 21st', () => {
    const buf = new EarlyPacketBuffer();
    for (let i = 0; i < 25; i++) buf.add(CHAT, msg(i));
    assert.deepEqual(buf.take(CHAT).map((p) => p.seq), [...Array(20).keys()]);
  });

  test('a shortened room is found by its prefix; other rooms stay', () => {
    const buf = new EarlyPacketBuffer();
    const other = 'fedcba98'.repeat(8);
    buf.add(CHAT.slice(0, 16), msg(1));
    buf.add(other, msg(2));
    assert.deepEqual(buf.take(CHAT).map((p) => p.seq), [1]);
    assert.equal(buf.size, 1);
    assert.deepEqual(buf.take(''), []);
    assert.deepEqual(buf.take(null), []);
  });

  test('the number of rooms is bounded', () => {
    const buf = new EarlyPacketBuffer();
    for (let i = 0; i < EARLY_ROOMS_MAX + 10; i++) buf.add(String(i).padStart(64, '0'), msg(i));
    assert.equal(buf.size, EARLY_ROOMS_MAX);
  });
});

describe('connection request rate limit', () => {
  const KEY = '04' + 'ab'.repeat(64);
  test('three per addressee in a window that opens with the first', () => {
    const rl = new RequestRateLimiter();
    const t0 = 1_000_000;
    const steps = [
      [t0, true],
      [t0 + 1000, true],
      [t0 + 59_000, true],
      [t0 + 60_000, false],
      [t0 + 60_001, true],
      [t0 + 60_002, true],
      [t0 + 60_003, true],
      [t0 + 60_004, false],
    ];
    for (const [now, allowed] of steps) assert.equal(rl.allow(KEY, now), allowed, `at +${now - t0}`);
  });

  test('addressees are counted apart by the first 16 characters of their key', () => {
    const rl = new RequestRateLimiter();
    for (let i = 0; i < 3; i++) rl.allow(KEY, 0);
    assert.equal(rl.allow(KEY, 1), false);
    assert.equal(rl.allow(KEY.slice(0, 16) + 'ff'.repeat(57), 1), false, 'same rate key');
    assert.equal(rl.allow('04' + 'cd'.repeat(64), 1), true);
  });
});
