// The flush countdown text of the relay figures.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { flushCountdownText } from '../../web/index/src/relay/stats.js';

test('flush countdown text', () => {
  const cases = [
    [3725, '1u 02m 05s'],
    [3600, '1u 00m 00s'],
    [299, '04m 59s'],
    [59, '00m 59s'],
    [1, '00m 01s'],
    [0, 'Nu bezig...'],
    [36000 + 61, '10u 01m 01s'],
  ];
  for (const [seconds, text] of cases) assert.equal(flushCountdownText(seconds), text, `${seconds} s`);
});
