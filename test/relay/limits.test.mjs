import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chatRoom, connect, getJson, startRelay } from './relay-harness.mjs';

describe('relay under malformed and oversized input', () => {
  let relay;
  before(async () => { relay = await startRelay(['--max-frame-bytes', '65536', '--max-rooms-per-socket', '4']); });
  after(async () => { await relay.stop(); });

  it('ignores malformed frames, unknown types and wrong field types', async () => {
    const room = chatRoom('m');
    const a = await relay.client();
    const b = await relay.client();
    b.join(room);
    await b.next('joined');
    const garbage = [
      'not json', '{', '[]', 'null', '"join"', '{"type":"join"}', '{"type":"hello"}',
      JSON.stringify({ type: 'join', chatHash: 42 }),
      JSON.stringify({ type: 'join', chatHash: 'with space', nick: 'x' }),
      JSON.stringify({ type: 'join', chatHash: 'x'.repeat(200) }),
      JSON.stringify({ type: 'join', chatHash: room, nick: { evil: true } }),
      JSON.stringify({ type: 'packet', chatHash: room, seq: '1', payload: {} }),
      JSON.stringify({ type: 'packet', chatHash: room, seq: 1, payload: 'x' }),
      JSON.stringify({ type: 'packet', chatHash: room, seq: 1 }),
      JSON.stringify({ type: 'flush', next: 1 }),
      `{"type":"packet","chatHash":"${room}","seq":1,"payload":${'['.repeat(5000)}}`,
    ];
    for (const g of garbage) a.send(g);
    a.ws.send(Buffer.from('{"type":"join","chatHash":"bin"}'), { binary: true });
    a.packet(room, 99, { ok: true });
    const got = await b.next('packet');
    assert.equal(got.seq, 99, 'the first packet through is the valid one');
    a.join(room);
    const first = await a.next();
    assert.equal(first.type, 'joined', 'none of the garbage was answered');
    assert.equal(first.peers, 2);
  });

  it('closes a socket that sends an oversized frame and serves the others on', async () => {
    const room = chatRoom('o');
    const big = await relay.client();
    const other = await relay.client();
    other.join(room);
    await other.next('joined');
    big.packet(room, 1, { _p: 'a'.repeat(70000) });
    const closed = await big.closed;
    assert.equal(closed.code, 1009);
    const fresh = await relay.client();
    fresh.join(room);
    assert.equal((await fresh.next('joined')).peers, 2);
    fresh.packet(room, 2, { small: true });
    assert.equal((await other.next('packet')).seq, 2);
    assert.ok(relay.alive());
  });

  it('ignores joins beyond the rooms allowed per socket', async () => {
    const c = await relay.client();
    for (const r of ['r1', 'r2', 'r3', 'r4', 'r5']) c.join(r);
    const answers = (await c.quiet(400)).filter((m) => m.type === 'joined');
    assert.equal(answers.length, 4);
  });
});

describe('relay with a slow reader', () => {
  let relay;
  before(async () => { relay = await startRelay(['--max-queue-bytes', String(1 << 20)]); });
  after(async () => { await relay.stop(); });

  it('drops the socket that cannot keep up while the others go on', async () => {
    const room = chatRoom('s');
    const [sender, fast, slow] = await Promise.all([1, 2, 3].map(() => relay.client()));
    for (const x of [sender, fast, slow]) { x.join(room); await x.next('joined'); }
    slow.ws._socket.pause();  // stops reading; the kernel buffers fill, then the relay's queue

    // The sender keeps at most 8 packets ahead of the fast reader, well
    // inside the queue bound, so only the paused reader falls behind.
    const count = 400;
    const payload = { _p: 'a'.repeat(64 * 1024) };
    let seen = 0;
    let wake = () => {};
    fast.ws.on('message', (data) => {
      if (JSON.parse(data.toString()).type === 'packet') seen++;
      wake();
    });
    for (let i = 1; i <= count; i++) {
      while (i - seen > 8) await new Promise((resolve) => { wake = resolve; });
      sender.packet(room, i, payload);
    }
    while (seen < count) await new Promise((resolve) => { wake = resolve; });
    fast.inbox.length = 0;

    const deadline = Date.now() + 5000;
    let online;
    do {
      ({ body: { online } } = await getJson(`${relay.http}/api/stats`));
    } while (online !== 2 && Date.now() < deadline && await new Promise((r) => setTimeout(r, 100), true));
    assert.equal(online, 2, 'the slow socket was dropped');

    sender.packet(room, count + 1, { after: true });
    assert.equal((await fast.next('packet')).seq, count + 1);
    slow.ws._socket.resume();
    await slow.closed;
    assert.ok(slow.inbox.length < count, `slow reader got ${slow.inbox.length} of ${count}`);
  });
});

describe('relay at its socket limit', () => {
  let relay;
  before(async () => { relay = await startRelay(['--max-sockets', '2']); });
  after(async () => { await relay.stop(); });

  it('refuses connections beyond the limit and takes new ones once a place is free', async () => {
    const a = await relay.client();
    const b = await relay.client();
    await assert.rejects(relay.client(), 'third connection refused');
    a.ws.close();
    await a.closed;
    await new Promise((r) => setTimeout(r, 100));
    const c = await relay.client();
    c.join('room-after');
    assert.equal((await c.next('joined')).online, 2);
    b.ws.close();
  });
});

describe('relay with quiet sockets', () => {
  let relay;
  // Two seconds leaves a loaded machine time to answer a ping; one second proved tight.
  before(async () => { relay = await startRelay(['--idle-timeout-s', '2']); });
  after(async () => { await relay.stop(); });

  it('pings quiet sockets and drops only those that never answer', async () => {
    const answering = await relay.client();
    const deaf = await connect(relay.url, { autoPong: false });
    let pings = 0;
    answering.ws.on('ping', () => { pings++; });
    const closed = await Promise.race([deaf.closed, new Promise((r) => setTimeout(() => r(null), 9000))]);
    assert.ok(closed, 'a socket that never answers a ping is dropped');
    assert.ok(pings >= 1, 'quiet sockets are pinged');
    answering.join('still-here');
    assert.equal((await answering.next('joined')).online, 1);
  });
});
