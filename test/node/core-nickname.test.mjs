import { test } from 'node:test';
import assert from 'node:assert/strict';
import { nickFromHash, NADJ, NNOUN, NSYM, NPFX } from '../../web/index/src/core/nickname.js';
import { validNick, rnd } from '../../web/index/src/core/bytes.js';

// A 32-byte hash with the given bytes set (index → value).
const hashWith = (bytes) => {
  const h = new Uint8Array(32);
  for (const [i, v] of Object.entries(bytes)) h[Number(i)] = v;
  return h;
};
const idx16 = (i) => [i >> 8, i & 0xff];

test('word lists have their fixed sizes and ends', () => {
  assert.equal(NADJ.length, 294);
  assert.equal(NNOUN.length, 300);
  assert.deepEqual([NADJ[0], NADJ[7], NADJ[293]], ['Nul', 'Null', 'Zest']);
  assert.deepEqual([NNOUN[0], NNOUN[6], NNOUN[299]], ['Nox', 'Flux', 'Smog']);
  assert.deepEqual(NSYM, ['_', '-', '.', '!', '@', '~', '#', '+']);
  assert.deepEqual(NPFX, ['0x', 'zk', 'xq', 'k3', 'v0', 'h4', 'j9', 'r7', 'n3', '']);
  assert.equal(new Set(NADJ).size, 294, 'no duplicate adjectives');
});

test('nickname styles', () => {
  const adj = (i) => ({ 16: idx16(i)[0], 17: idx16(i)[1] });
  const noun1 = (i) => ({ 18: idx16(i)[0], 19: idx16(i)[1] });
  const noun2 = (i) => ({ 20: idx16(i)[0], 21: idx16(i)[1] });
  const adj2 = (i) => ({ 22: idx16(i)[0], 23: idx16(i)[1] });
  const parts = { ...adj(7), ...noun1(6), ...noun2(1), ...adj2(11), 24: 0, 25: 3, 26: 7, 27: 3, 28: 8, 29: 0 };
  const cases = [
    // adj1 Null, noun1 Flux, noun2 Vex, adj2 Hash, syms _ ! +, digits 3 8, prefix 0x
    [{ ...parts, 15: 0 }, 'Null3_Flux8!Hash'],
    [{ ...parts, 15: 1 }, 'Flux3_Null!Vex+'],
    [{ ...parts, 15: 2 }, '0xNull3_Flux8!'],
    [{ ...parts, 15: 3 }, 'Null_Flux3!Hash+'],
    [{ ...parts, 15: 4 }, 'Flux3_Vex!Null8'],
    [{ ...parts, 15: 5 }, '0xFlux3_Null8!+'],
    // style by h[15] mod 6; style 5 with prefix index 9 has no prefix
    [{ ...parts, 15: 11, 29: 9 }, 'Flux3_Null8!+'],
    [{ ...parts, 15: 5, 29: 19 }, 'Flux3_Null8!+'],
    // Upward twice and Workspace give 25 characters: cut to 20
    [{ ...parts, 15: 0, ...adj(277), ...noun1(251), ...adj2(277) }, 'Upward3_Workspace8!U'],
    // indices wrap: 294 → Nul, 300 → Nox, sym 8 → _, digits mod 10
    [{ ...parts, 15: 0, ...adj(294), ...noun1(300), 24: 8, 27: 13, 28: 255 }, 'Nul3_Nox5!Hash'],
    [{ ...parts, 15: 0, ...adj(65535) }, `${NADJ[65535 % 294]}3_Flux8!Hash`],
  ];
  for (const [bytes, want] of cases) {
    assert.equal(nickFromHash(hashWith(bytes)), want, JSON.stringify(bytes));
  }
});

test('bytes outside 15..29 do not change the name', () => {
  const h = rnd(32);
  const other = Uint8Array.from(h);
  for (const i of [0, 5, 12, 13, 14, 30, 31]) other[i] ^= 0xff;
  assert.equal(nickFromHash(other), nickFromHash(h));
});

test('every derived nickname passes validNick', () => {
  for (let i = 0; i < 3000; i++) {
    const nick = nickFromHash(rnd(32));
    assert.ok(validNick(nick), nick);
  }
  // Longest words in every slot still give a valid, cut name.
  const longest = (list) => list.reduce((best, w, i) => (w.length > list[best].length ? i : best), 0);
  const a = idx16(longest(NADJ));
  const n = idx16(longest(NNOUN));
  for (let style = 0; style < 6; style++) {
    const nick = nickFromHash(hashWith({ 15: style, 16: a[0], 17: a[1], 18: n[0], 19: n[1], 20: n[0], 21: n[1], 22: a[0], 23: a[1] }));
    assert.ok(validNick(nick) && nick.length <= 20, nick);
  }
});
