import { test } from 'node:test';
import assert from 'node:assert/strict';
import { b2h, h2b, rnd, san, validNick, isHex } from '../../web/index/src/core/bytes.js';

test('b2h writes lower-case hex, two digits per byte', () => {
  assert.equal(b2h(new Uint8Array([0, 1, 0x0a, 0xab, 0xff])), '00010aabff');
  assert.equal(b2h(new Uint8Array(0)), '');
});

test('h2b reads pairs from the left and validates nothing', () => {
  const cases = [
    ['0a 0B\n', [0x0a, 0x0b]],
    ['abc', [0xab]],
    ['zz', [0]],
    ['\t0 1\r\n', [0x01]],
    ['a', null],
    ['', null],
    ['  ', null],
    ['ff00FF', [0xff, 0x00, 0xff]],
  ];
  for (const [text, want] of cases) {
    const got = h2b(text);
    assert.deepEqual(got === null ? null : [...got], want, JSON.stringify(text));
  }
  assert.equal(h2b(undefined), null);
  assert.equal(h2b(42), null);
});

test('b2h and h2b round-trip random bytes', () => {
  const bytes = rnd(257);
  assert.deepEqual(h2b(b2h(bytes)), bytes);
});

test('rnd gives fresh bytes of the asked length, also past one platform call', () => {
  assert.equal(rnd(0).length, 0);
  const big = rnd(70000);
  assert.equal(big.length, 70000);
  // The tail beyond the first 65536 bytes is filled too.
  assert.ok(big.subarray(65536).some((b) => b !== 0));
  assert.notDeepEqual(rnd(32), rnd(32));
});

test('san escapes six characters, then cuts', () => {
  const cases = [
    [['<b>'], '&lt;b&gt;'],
    [['&&', 5], '&amp;'],
    [[`"'\``], '&quot;&#39;&#96;'],
    [['x'.repeat(60)], 'x'.repeat(50)],
    [['<'.repeat(3), 6], '&lt;&l'],
    [[null], ''],
    [[12], ''],
    [[{ toString: () => '<' }], ''],
  ];
  for (const [args, want] of cases) assert.equal(san(...args), want, JSON.stringify(args));
});

test('validNick accepts exactly the nickname alphabet, 1 to 20 characters', () => {
  const accepted = ['a', 'Null3_Flux8!Hash', 'UpwardUpward5_Worksp', 'x-.!~@#+ 9', 'A'.repeat(20)];
  const rejected = ['', 'A'.repeat(21), 'a/b', 'a<b', 'é', 'tab\t', null, 5];
  for (const nick of accepted) assert.equal(validNick(nick), true, nick);
  for (const nick of rejected) assert.equal(validNick(nick), false, String(nick));
});

test('isHex needs the exact length and hex digits of either case', () => {
  const cases = [
    ['abCD09', 6, true],
    ['abCD09', 5, false],
    ['abcg', 4, false],
    ['', 0, true],
    [' ab', 3, false],
    [null, 0, false],
  ];
  for (const [value, len, want] of cases) assert.equal(isHex(value, len), want, `${value}/${len}`);
});
