import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { chatRoom, getJson, startRelay } from './relay-harness.mjs';

describe('relay HTTP interface', () => {
  let relay;
  let webRoot;
  before(async () => {
    webRoot = mkdtempSync(path.join(tmpdir(), 'relay-web-'));
    writeFileSync(path.join(webRoot, 'index.html'), '<p>main</p>');
    writeFileSync(path.join(webRoot, 'relay-feed.html'), '<p>feed</p>');
    writeFileSync(path.join(webRoot, 'other.html'), '<p>other</p>');
    relay = await startRelay(['--web-root', webRoot]);
  });
  after(async () => {
    await relay.stop();
    rmSync(webRoot, { recursive: true, force: true });
  });

  it('answers the API as JSON readable from any origin', async () => {
    for (const p of ['/health', '/api/stats', '/api/ledger']) {
      const { status, headers, body } = await getJson(relay.http + p);
      assert.equal(status, 200, p);
      assert.equal(headers.get('access-control-allow-origin'), '*', p);
      assert.match(headers.get('content-type'), /^application\/json/, p);
      assert.equal(body.ok, true, p);
    }
    const { body } = await getJson(`${relay.http}/api/stats`);
    for (const k of ['online', 'messages', 'chats', 'uptime_s', 'next_flush_ts']) {
      assert.equal(typeof body[k], 'number', k);
    }
  });

  it('lists recent conversation packets newest first, with only a room prefix', async () => {
    const room = chatRoom('7');
    const a = await relay.client();
    a.join(room);
    a.join('__presence__');
    await a.next('joined');
    const payload = { iv: '00', _p: 'a'.repeat(500) };
    a.packet(room, 5, payload);
    a.packet('__presence__', Date.now(), { pType: 'presence', nick: 'Ann' });
    a.packet(`__req__${'ab'.repeat(16)}`, Date.now(), { pType: 'conn_request_enc' });
    a.packet(room, 6, payload);
    await a.quiet(200);

    const { body } = await getJson(`${relay.http}/api/ledger`);
    const mine = body.entries.filter((e) => e.chatHash.startsWith('7777'));
    assert.deepEqual(mine.map((e) => e.seq), [6, 5]);
    assert.equal(mine[0].chatHash, `${room.slice(0, 16)}…`);
    assert.equal(mine[0].bytes, JSON.stringify(payload).length);
    assert.ok(Math.abs(mine[0].timestamp - Date.now()) < 5000);
    assert.ok(body.entries.every((e) => !e.chatHash.startsWith('__')), 'presence and requests stay out');

    const stats = (await getJson(`${relay.http}/api/stats`)).body;
    assert.ok(stats.messages >= 2);
    assert.ok(stats.chats >= 1);
    assert.ok(stats.online >= 1);
  });

  it('serves only the two pages from the web root', async () => {
    const cases = [
      ['/', 200, '<p>main</p>'],
      ['/relay-feed', 200, '<p>feed</p>'],
      ['/other.html', 404],
      ['/index.html/x', 404],
      ['/nothing', 404],
    ];
    for (const [p, status, text] of cases) {
      const res = await fetch(relay.http + p);
      assert.equal(res.status, status, p);
      if (text) {
        assert.equal(await res.text(), text);
        assert.match(res.headers.get('content-type'), /^text\/html/);
      } else {
        await res.arrayBuffer();
      }
    }
  });

  it('refuses other methods and survives a broken request', async () => {
    const res = await fetch(`${relay.http}/api/stats`, { method: 'POST', body: 'x' });
    assert.equal(res.status >= 400, true);
    await res.arrayBuffer();
    const net = await import('node:net');
    await new Promise((resolve) => {
      const s = net.connect(relay.port, '127.0.0.1', () => {
        s.end('GARBAGE\r\n' + 'X'.repeat(20000) + '\r\n\r\n');
      });
      s.on('close', resolve);
      s.on('error', resolve);
      s.resume();
    });
    assert.equal((await getJson(`${relay.http}/health`)).status, 200);
  });
});
