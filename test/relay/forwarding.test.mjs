import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chatRoom, startRelay } from './relay-harness.mjs';

describe('relay forwarding within a room', () => {
  let relay;
  before(async () => { relay = await startRelay(); });
  after(async () => { await relay.stop(); });

  it('answers joins with peers and online, and tells the others', async () => {
    const room = chatRoom('1');
    const a = await relay.client();
    const b = await relay.client();
    a.join(room, 'Ann');
    assert.deepEqual(pick(await a.next('joined')), { type: 'joined', peers: 1, online: 2 });
    b.send({ type: 'join', room });
    assert.deepEqual(pick(await b.next('joined')), { type: 'joined', peers: 2, online: 2 });
    assert.deepEqual(pick(await a.next('peer_joined')), { type: 'peer_joined', peers: 2, online: 2 });

    a.ws.close();
    const left = await b.next('peer_left');
    assert.deepEqual(pick(left), { type: 'peer_left', nick: 'Ann', peers: 1, online: 1 });
    b.ws.close();
  });

  it('forwards a packet unchanged to every other member and never back to the sender', async () => {
    const room = chatRoom('2');
    const [a, b, c, outsider] = await Promise.all([1, 2, 3, 4].map(() => relay.client()));
    for (const x of [a, b, c]) { x.join(room); await x.next('joined'); }
    outsider.join(chatRoom('9'));
    await outsider.next('joined');
    const payload = { iv: '00'.repeat(12), ct: 'ab'.repeat(40), type: 'text', _p: 'a'.repeat(300) };
    a.packet(room, 17, payload);
    for (const x of [b, c]) {
      const got = await x.next('packet');
      assert.equal(got.chatHash, room);
      assert.equal(got.seq, 17);
      assert.deepEqual(got.payload, payload);
    }
    const leftover = [...(await a.quiet(300)), ...(await outsider.quiet(0))];
    assert.equal(leftover.filter((m) => m.type === 'packet').length, 0, 'no echo, no leak to other rooms');
  });

  it('delivers held packets again on every join, marked replayed, but not to their sender', async () => {
    const room = chatRoom('3');
    const a = await relay.client();
    a.join(room);
    await a.next('joined');
    a.packet(room, 1, { n: 1 });
    a.packet(room, 2, { n: 2 });
    await a.quiet(200);

    const b = await relay.client();
    for (let round = 0; round < 3; round++) {
      b.join(room);
      assert.equal((await b.next()).type, 'joined', 'joined comes before the held packets');
      const p1 = await b.next();
      const p2 = await b.next();
      assert.deepEqual([p1.seq, p2.seq], [1, 2], `round ${round}`);
      assert.deepEqual(p2.payload, { n: 2, replayed: true });
      assert.equal(p1.chatHash, room);
    }
    a.join(room);
    await a.next('joined');
    assert.deepEqual((await a.quiet(300)).filter((m) => m.type === 'packet'), []);
  });

  it('keeps presence and request traffic flowing between members', async () => {
    const req = `__req__${'0f'.repeat(16)}`;
    const addressee = await relay.client();
    addressee.join(req, 'Bea');
    await addressee.next('joined');
    const sender = await relay.client();
    sender.send({ type: 'join', room: req });
    await sender.next('joined');
    sender.packet(req, Date.now(), { pType: 'conn_request_enc', ephPub: '04', iv: '00', ct: '11', targetHash: '0f'.repeat(16) });
    const got = await addressee.next('packet');
    assert.equal(got.payload.pType, 'conn_request_enc');
    assert.equal(got.chatHash, req);
  });
});

function pick(msg) {
  const { receivedAt, ...rest } = msg;
  return rest;
}
