// The page's thinning of older points, run as the page loads it (a plain
// script), without a browser.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

const source = readFileSync(path.resolve(import.meta.dirname, '../page/thin.js'), 'utf8');
const sandbox = {};
vm.runInNewContext(source, sandbox);
// Arrays made in the sandbox have its own Array: copied into ours.
const thinOlder = (...args) => sandbox.orphyThin.thinOlder(...args).map((column) => Array.from(column));

// n rows at 0.5 s; channel values from make(i), null for a missing reading.
function rows(n, ...makers) {
  const x = Array.from({ length: n }, (_, i) => i * 0.5);
  return [x, ...makers.map((make) => x.map((_, i) => make(i)))];
}

const wave = (i) => Math.sin(i / 50);
const present = (values) => values.filter((v) => v !== null);

test('a one-sample spike or dip in the older rows survives every pass', () => {
  const cases = [
    { what: 'a spike up', at: 1234, value: 9, pick: Math.max },
    { what: 'a dip down', at: 777, value: -9, pick: Math.min },
    { what: 'at a bucket\'s first row', at: 1200, value: 9, pick: Math.max },
    { what: 'at a bucket\'s last row', at: 1211, value: -9, pick: Math.min },
  ];
  for (const c of cases) {
    let data = rows(5000, (i) => (i === c.at ? c.value : wave(i)));
    for (let pass = 0; pass < 4; ++pass) data = thinOlder(data, 500, 12);
    assert.equal(c.pick(...present(data[1])), c.value, c.what);
    assert.ok(data[0].length < 5000, c.what);
  }
});

test('a missing reading among the older rows stays a gap near where it was', () => {
  const data = thinOlder(rows(3000, (i) => (i === 1000 ? null : wave(i)), wave), 100, 12);
  const gaps = data[1].flatMap((v, i) => (v === null ? [data[0][i]] : []));
  assert.equal(gaps.length, 1);
  assert.ok(Math.abs(gaps[0] - 1000 * 0.5) <= 12 * 0.5, `gap at ${gaps[0]} s`);
  assert.equal(data[2].filter((v) => v === null).length, 0, 'the other channel has no gap');
});

test('a channel that never answered stays empty; the times stay in order', () => {
  const data = thinOlder(rows(2000, () => null, wave), 100, 12);
  assert.ok(data[1].every((v) => v === null));
  for (let i = 1; i < data[0].length; ++i) assert.ok(data[0][i] >= data[0][i - 1], `row ${i}`);
});

test('the newest rows are kept as they came, and the older ones shrink', () => {
  const cases = [
    { n: 10000, keep: 2000, bucket: 12 },
    { n: 10001, keep: 2000, bucket: 7 },
    { n: 1500, keep: 2000, bucket: 12 },  // nothing old enough
  ];
  for (const c of cases) {
    const input = rows(c.n, wave, (i) => (i % 97 === 0 ? null : i));
    const data = thinOlder(input, c.keep, c.bucket);
    const kept = Math.min(c.keep, c.n);
    for (let column = 0; column < input.length; ++column)
      assert.deepEqual(data[column].slice(-kept), input[column].slice(-kept), `${JSON.stringify(c)} column ${column}`);
    const older = c.n - kept;
    assert.ok(data[0].length - kept <= Math.ceil(older / c.bucket) * 3, JSON.stringify(c));
  }
});
