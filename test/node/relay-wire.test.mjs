// Relay wire protocol: padding grain, message shapes, presence checks, packet rebuild.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  paddedPayload,
  conversationPacketMessage,
  joinMessage,
  requestJoinMessage,
  presenceMessage,
  invisiblePresenceMessage,
  packetFromRelay,
} from '../../web/index/src/relay/wire.js';

// A packet whose unpadded payload JSON is exactly `length` characters long.
function packetWithPayloadLength(length, extra = {}) {
  const pkt = { seq: 7, iv: '00'.repeat(12), ct: '', type: 'text', ...extra };
  const base = JSON.stringify({ iv: pkt.iv, ct: '', type: 'text', ...extra }).length;
  pkt.ct = 'f'.repeat(length - base);
  return pkt;
}

describe('conversation payload padding', () => {
  const cases = [
    { base: 100, target: 512 },
    { base: 502, target: 512 },
    { base: 503, target: 1024 },
    { base: 1014, target: 1024 },
    { base: 1015, target: 1536 },
    { base: 5000, target: 5120 },
  ];
  for (const { base, target } of cases) {
    test(`${base} characters pad to ${target}`, () => {
      const payload = paddedPayload(packetWithPayloadLength(base));
      const text = JSON.stringify(payload);
      assert.equal(text.length, target);
      assert.equal(Buffer.byteLength(text), target, 'characters equal bytes');
      assert.match(payload._p, /^a+$/);
      assert.ok(payload._p.length >= 2);
    });
  }

  test('the smallest padding is two letters', () => {
    assert.equal(paddedPayload(packetWithPayloadLength(502))._p, 'aa');
  });

  test('members in order, version and seq not sent, absent keys left out', () => {
    const withKem = paddedPayload({ v: 'quellmar-v2', seq: 3, kemPub: 'bb', kemCt: 'aa', type: 'file', ct: 'cc', iv: 'dd' });
    assert.deepEqual(Object.keys(withKem), ['iv', 'ct', 'type', 'kemCt', 'kemPub', '_p']);
    for (const absent of [{}, { kemCt: undefined, kemPub: undefined }, { kemCt: null, kemPub: null }]) {
      const text = JSON.stringify(paddedPayload({ seq: 1, iv: 'dd', ct: 'cc', type: 'text', ...absent }));
      assert.ok(!text.includes('kemCt') && !text.includes('kemPub') && !text.includes('null'), text);
      assert.ok(!text.includes('"v"') && !text.includes('seq'), text);
    }
  });

  test('packet message carries room and seq beside the padded payload', () => {
    const msg = JSON.parse(conversationPacketMessage('ab'.repeat(32), packetWithPayloadLength(300, { kemCt: 'ee' })));
    assert.deepEqual(Object.keys(msg), ['type', 'chatHash', 'seq', 'payload']);
    assert.equal(msg.type, 'packet');
    assert.equal(msg.chatHash, 'ab'.repeat(32));
    assert.equal(msg.seq, 7);
    assert.equal(JSON.stringify(msg.payload).length % 512, 0);
    assert.equal(msg.payload.kemCt, 'ee');
  });
});

describe('join messages', () => {
  test('conversation join names the room in chatHash with the nickname', () => {
    assert.equal(joinMessage('__presence__', 'Blue Fox'), '{"type":"join","chatHash":"__presence__","nick":"Blue Fox"}');
  });
  test('request-room join names the room in room, without nickname', () => {
    assert.equal(requestJoinMessage('__req__' + '0'.repeat(32)), `{"type":"join","room":"__req__${'0'.repeat(32)}"}`);
  });
});

const ECDH = '04' + 'a1'.repeat(64);
const BUNDLE = JSON.stringify({ ecdh: ECDH, nick: 'Stille Vos', mlkem: 'cd'.repeat(1184) });

describe('presence announcements', () => {
  test('carry only ecdh and nick of the bundle, the hint and the time', () => {
    const hash = Uint8Array.from({ length: 32 }, (_, i) => i + 1);
    const msg = JSON.parse(presenceMessage({ nick: 'Stille Vos', bundle: BUNDLE, identityHash: hash, now: 1234 }));
    assert.deepEqual(msg, {
      type: 'packet',
      chatHash: '__presence__',
      seq: 1234,
      payload: {
        pType: 'presence',
        nick: 'Stille Vos',
        bundle: `{"ecdh":"${ECDH}","nick":"Stille Vos"}`,
        avatarHint: '0102030405060708',
        ts: 1234,
      },
    });
  });

  test('an unreadable bundle goes out unchanged, no identity hash gives an empty hint', () => {
    const msg = JSON.parse(presenceMessage({ nick: 'x', bundle: 'not json', identityHash: null, now: 5 }));
    assert.equal(msg.payload.bundle, 'not json');
    assert.equal(msg.payload.avatarHint, '');
  });

  test('invisible announcement', () => {
    assert.deepEqual(JSON.parse(invisiblePresenceMessage('Stille Vos', 9)), {
      type: 'packet',
      chatHash: '__presence__',
      seq: 9,
      payload: { pType: 'presence', nick: 'Stille Vos', invisible: true, ts: 9 },
    });
  });
});

describe('packet rebuilt from a relay message', () => {
  test('defaults, then every payload member over them', () => {
    const cases = [
      [{ seq: 5, payload: { iv: 'a', ct: 'b', _p: 'aa' } }, { v: 'quellmar-v2', type: 'text', seq: 5, iv: 'a', ct: 'b', _p: 'aa' }],
      [{ seq: 5, payload: { type: 'file', seq: 9, replayed: true } }, { v: 'quellmar-v2', type: 'file', seq: 9, replayed: true }],
    ];
    for (const [msg, pkt] of cases) assert.deepEqual(packetFromRelay(msg), pkt);
  });

  test('a __proto__ member stays a plain member', () => {
    const pkt = packetFromRelay(JSON.parse('{"seq":1,"payload":{"__proto__":{"polluted":true},"iv":"a"}}'));
    assert.equal(Object.getPrototypeOf(pkt), Object.prototype);
    assert.equal({}.polluted, undefined);
    assert.equal(pkt.polluted, undefined);
  });
});
