import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { chatRoom, getJson, startRelay } from './relay-harness.mjs';

describe('relay flush', () => {
  const period = 2000;
  let relay;
  before(async () => { relay = await startRelay(['--flush-period-s', String(period / 1000)]); });
  after(async () => { await relay.stop(); });

  it('announces the next flush in the statistics on the period grid', async () => {
    const { body } = await getJson(`${relay.http}/api/stats`);
    assert.equal(body.next_flush_ts % period, 0);
    assert.ok(body.next_flush_ts > Date.now() - 50 && body.next_flush_ts <= Date.now() + period + 50);
  });

  it('wipes the hold, sends flush with next, then closes every socket with 1001 about 3 s later', async () => {
    const room = chatRoom('f');
    const a = await relay.client();
    const b = await relay.client();
    a.join(room);
    b.join(room);
    await a.next('joined');
    await b.next('joined');
    a.packet(room, 1, { n: 1 });
    await b.next('packet');

    const [fa, fb] = await Promise.all([a.next('flush', period + 1000), b.next('flush', period + 1000)]);
    for (const f of [fa, fb]) {
      assert.equal(f.next % period, 0);
      assert.ok(f.next > f.receivedAt && f.next <= f.receivedAt + period + 50, `next ${f.next}`);
    }
    const [ca, cb] = await Promise.all([a.closed, b.closed]);
    for (const [c, f] of [[ca, fa], [cb, fb]]) {
      assert.equal(c.code, 1001);
      const delay = c.at - f.receivedAt;
      assert.ok(delay >= 2500 && delay <= 4500, `closed ${delay} ms after the flush notice`);
    }

    // The held packet is gone for a joiner after the flush.
    const c = await relay.client();
    c.join(room);
    await c.next('joined');
    assert.deepEqual((await c.quiet(300)).filter((m) => m.type === 'packet'), []);
    const { body } = await getJson(`${relay.http}/api/ledger`);
    assert.ok(body.entries.every((e) => e.timestamp > fa.receivedAt - 100), 'ledger wiped');
  });
});
