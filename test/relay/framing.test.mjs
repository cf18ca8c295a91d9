import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chatRoom, startRelay } from './relay-harness.mjs';

// WebSocket framing as clients may use it: fragments, pings, large frames,
// many frames in one TCP segment, and the close handshake.
describe('relay framing', () => {
  let relay;
  before(async () => { relay = await startRelay(); });
  after(async () => { await relay.stop(); });

  async function pair(tag) {
    const room = chatRoom(tag);
    const a = await relay.client();
    const b = await relay.client();
    for (const c of [a, b]) { c.join(room); await c.next('joined'); }
    return { room, a, b };
  }

  it('puts a fragmented message together, with a ping between the fragments', async () => {
    const { room, a, b } = await pair('f');
    const text = JSON.stringify({ type: 'packet', chatHash: room, seq: 7, payload: { t: 'één €' } });
    const cut = text.indexOf('€') + 1;  // inside the euro sign's UTF-8 bytes
    const bytes = Buffer.from(text);
    const at = Buffer.byteLength(text.slice(0, cut)) - 1;
    const pong = new Promise((resolve) => a.ws.once('pong', (data) => resolve(data.toString())));
    a.ws.send(bytes.subarray(0, at), { fin: false, binary: false });
    a.ws.ping('between');
    a.ws.send(bytes.subarray(at), { fin: true });
    assert.equal(await pong, 'between', 'a ping is answered with its payload');
    const got = await b.next('packet');
    assert.equal(got.seq, 7);
    assert.deepEqual(got.payload, { t: 'één €' });
  });

  it('forwards a frame far larger than one read, and many small frames sent at once', async () => {
    const { room, a, b } = await pair('l');
    const big = 'x'.repeat(3 << 20);
    a.packet(room, 1, { _p: big });
    for (let i = 2; i <= 200; i++) a.packet(room, i, { i });
    assert.equal((await b.next('packet', 10000)).payload._p, big);
    for (let i = 2; i <= 200; i++) assert.equal((await b.next('packet')).seq, i);
  });

  it('closes with 1007 on text that is not UTF-8 and keeps serving the room', async () => {
    const { room, a, b } = await pair('u');
    const prefix = Buffer.from(`{"type":"packet","chatHash":"${room}","seq":1,"payload":{"t":"`);
    a.ws.send(Buffer.concat([prefix, Buffer.from([0xc3, 0x28]), Buffer.from('"}}')]), { binary: false });
    assert.equal((await a.closed).code, 1007);
    assert.equal((await b.next('peer_left')).peers, 1);
    assert.equal(b.inbox.filter((m) => m.type === 'packet').length, 0, 'nothing of it was forwarded');
  });

  it('answers a client close with the same code and leaves the room', async () => {
    const { a, b } = await pair('c');
    a.ws.close(4000, 'bye');
    assert.equal((await a.closed).code, 4000);
    assert.equal((await b.next('peer_left')).peers, 1);
    assert.ok(relay.alive());
  });
});
