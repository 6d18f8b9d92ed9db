// The live view of `orphy record --view` in Debian's chromium, recording
// from orphy-box.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
  binDir, chartData, freePort, launchBrowser, openPage, pageText, resultsDir, scratchDir, sleep, startBox,
  startRecording, stopAll, waitUntil,
} from './harness.mjs';

const volts = (count) => (count * 5) / 255;
let browser;

before(async () => { browser = await launchBrowser(); });
after(async () => {
  await stopAll();
  await browser?.close();
});

test('the page draws the recording as it runs, shows a pulled cable as a gap, and the end', { timeout: 120000 }, async (t) => {
  const dir = scratchDir();
  const link = path.join(dir, 'box');
  const output = path.join(dir, 'recording.csv');
  // A0 answers a fixed count; A1 is the box's own slow sine (20 s).
  let box = await startBox(link, { 0: 128 });
  const recording = await startRecording(['--port', link, '--channels', 'A0,A1', '--every', '0.25', '--for', '1m',
    '--view', '-o', output]);
  t.after(async () => { await recording.stop('SIGKILL'); await box.stop(); });
  assert.match(recording.url, /^http:\/\/127\.0\.0\.1:\d+\/$/);

  const pages = [await openPage(browser, recording.url), await openPage(browser, recording.url),
    await openPage(browser, recording.url)];
  const page = pages[0];

  // The points grow, on every page, and hold the box's values.
  await waitUntil('five points', async () => (await chartData(page))?.[0].length >= 5);
  const first = await chartData(page);
  assert.deepEqual(first[1].slice(0, 5), Array(5).fill(volts(128)));
  assert.ok(first[2].slice(0, 5).every((v) => v >= 0 && v <= 5), `A1 in volts: ${first[2]}`);
  assert.equal(first[0][0], 0);
  assert.ok(first[0].every((x, i) => Number.isInteger(x / 0.25) && (i === 0 || x > first[0][i - 1])),
    `times on the schedule: ${first[0]}`);
  for (const other of pages) {
    const before = (await chartData(other))[0].length;
    await waitUntil('more points on every page', async () => (await chartData(other))[0].length > before + 2);
  }
  const latest = await page.evaluate(() => {
    const data = window.orphyView.chart.data;
    return { a0: document.getElementById('latest-A0').textContent, a1: document.getElementById('latest-A1').textContent,
      lastA1: data[2][data[2].length - 1] };
  });
  assert.equal(latest.a0, volts(128).toFixed(3));
  assert.equal(latest.a1, latest.lastA1.toFixed(3));
  assert.equal(await pageText(page, 'box'), 'answers');
  assert.equal(await pageText(page, 'link'), 'live');
  assert.ok(Number(await pageText(page, 'samples')) >= 5);
  const legend = await page.evaluate(() => window.orphyView.chart.series.map((s) => s.label));
  assert.deepEqual(legend, ['elapsed (s)', 'A0 (V)', 'A1 (V)']);

  // The cable pulled: the box's port goes away, the line breaks.
  await box.stop();
  await waitUntil('the box shown as silent', async () => (await pageText(page, 'box')) === 'does not answer', 15000);
  assert.equal(await pageText(page, 'latest-A0'), '—');
  await sleep(1000);
  // The box back on the same link with other values: the line resumes.
  box = await startBox(link, { 0: 200 });
  await waitUntil('the line resumed', async () => (await pageText(page, 'latest-A0')) === volts(200).toFixed(3), 15000);
  // Long enough for the sine to show its shape on the screenshot.
  await waitUntil('15 s recorded', async () => (await chartData(page))[0].at(-1) >= 15, 20000);
  const data = await chartData(page);
  const a0 = data[1];
  const gapStart = a0.indexOf(null);
  const gapEnd = a0.findIndex((v, i) => i > gapStart && v !== null);
  assert.ok(gapStart > 5 && gapEnd > gapStart + 2, `a gap of several points: ${gapStart}..${gapEnd}`);
  assert.ok(a0.slice(0, gapStart).every((v) => v === volts(128)), 'before the gap: the first values');
  assert.ok(a0.slice(gapStart, gapEnd).every((v) => v === null), 'the gap: no values');
  assert.ok(a0.slice(gapEnd).every((v) => v === volts(200)), 'after the gap: the new values');
  const a1 = data[2];
  assert.ok(a1.slice(gapEnd).every((v) => v !== null) && new Set(a1).size > 5, 'A1 resumed with the sine');
  assert.equal(await pageText(page, 'box'), 'answers');

  // The download: the recording so far, line for line as the file has it.
  const href = await page.evaluate(() => document.getElementById('download').href);
  assert.match(href, /\/recording\.csv$/);
  const downloaded = await page.evaluate(async (url) => (await fetch(url)).text(), href);
  const lines = downloaded.trimEnd().split('\n');
  assert.equal(lines[0], 'elapsed (s),time,A0 (V),A1 (V),status');
  assert.ok(lines.length > gapEnd + 1, `${lines.length} lines`);
  assert.ok(lines.some((line) => /,,,"A0, A1: port lost"$/.test(line)), `rows of the gap with their empty cells:\n${downloaded}`);

  mkdirSync(resultsDir, { recursive: true });
  await page.screenshot({ path: path.join(resultsDir, 'view-test.png'), fullPage: true });
  const latency = await page.evaluate(() => window.orphyView.latencies);
  t.diagnostic(`a point reached the page ${(latency.sort((a, b) => a - b)[latency.length >> 1] * 1000).toFixed(0)} ms after its sample (median)`);
  for (const p of pages) assert.deepEqual(p.problems, [], 'no console errors while the recording runs');

  // The program ends: every page says so.
  await recording.stop('SIGINT');
  for (const p of pages) {
    await waitUntil('connection lost', async () => (await pageText(p, 'link')).startsWith('Connection lost'), 10000);
  }
  assert.equal(await page.evaluate(() => document.body.classList.contains('lost')), true);
  const file = readFileSync(output, 'utf8');
  assert.ok(file.startsWith(downloaded), 'the download is the start of the recording file');
  // Every point of the chart is the file's row of that time, gaps included.
  const final = await chartData(page);
  const rows = file.trimEnd().split('\n').slice(1).map((line) => line.split(','));
  assert.ok(final[0].length >= rows.length - 10 && final[0].length <= rows.length, `${final[0].length} points, ${rows.length} rows`);
  final[0].forEach((x, i) => {
    assert.equal(Number(rows[i][0]), x, `row ${i}: time`);
    for (const c of [1, 2]) {
      const cell = rows[i][c + 1];
      assert.equal(final[c][i], cell === '' ? null : Number(cell), `row ${i}, channel ${c}`);
    }
  });
});

test('a page comes back to life when the program returns on its address', { timeout: 90000 }, async (t) => {
  const dir = scratchDir();
  const link = path.join(dir, 'box');
  const box = await startBox(link, { 3: 100 });
  t.after(async () => { await box.stop(); });
  const listen = `127.0.0.1:${await freePort()}`;
  const args = ['--port', link, '--channels', 'A3', '--every', '0.2', '--for', '1m', '--view-listen', listen,
    '-o', path.join(dir, 'a.csv')];
  const first = await startRecording(args);
  t.after(async () => { await first.stop('SIGKILL'); });
  assert.equal(first.url, `http://${listen}/`);
  const page = await openPage(browser, first.url);
  await waitUntil('points', async () => (await chartData(page))?.[0].length >= 10);
  const firstSession = await page.evaluate(() => window.orphyView.session);
  await first.stop('SIGTERM');
  await waitUntil('connection lost', async () => (await pageText(page, 'link')).startsWith('Connection lost'));

  args[args.length - 1] = path.join(dir, 'b.csv');
  const second = await startRecording(args);
  t.after(async () => { await second.stop('SIGKILL'); });
  await waitUntil('live again', async () => (await pageText(page, 'link')) === 'live', 15000);
  // A new recording: the chart starts again from its first point.
  const data = await waitUntil('the new recording', async () => {
    const session = await page.evaluate(() => window.orphyView.session);
    const d = await chartData(page);
    return session && session !== firstSession && d && d[0].length >= 3 && d;
  });
  assert.equal(data[0][0], 0);
  assert.ok(data[0].every((x, i) => i === 0 || x > data[0][i - 1]), `one recording, not two: ${data[0]}`);
  assert.equal(data[1][0], volts(100));
  await second.stop('SIGTERM');
});

test('beyond loopback the page answers only through its printed address', { timeout: 60000 }, async (t) => {
  const dir = scratchDir();
  const link = path.join(dir, 'box');
  const box = await startBox(link, { 0: 255 });
  t.after(async () => { await box.stop(); });
  const recording = await startRecording(['--port', link, '--channels', 'A0', '--every', '0.2', '--for', '1m',
    '--view-listen', '0.0.0.0:0', '-o', path.join(dir, 'r.csv')]);
  t.after(async () => { await recording.stop('SIGKILL'); });
  const match = /^http:\/\/[^/]+:(\d+)\/([0-9a-f]{32})\/$/.exec(recording.url);
  assert.ok(match, recording.url);
  const [, port, token] = match;
  // The requests of this test stay on this machine.
  const local = `http://127.0.0.1:${port}`;
  const page = await openPage(browser, `${local}/${token}/`);
  await waitUntil('points', async () => (await chartData(page))?.[0].length >= 3);
  assert.equal((await chartData(page))[1][0], 5);
  assert.deepEqual(page.problems, []);
  const without = await browser.newPage();
  for (const bare of [`${local}/`, `${local}/rows?from=0`, `${local}/${token.replace(/.$/, (c) => (c === '0' ? '1' : '0'))}/`]) {
    const response = await without.goto(bare);
    assert.equal(response.status(), 403, bare);
  }
  await recording.stop('SIGTERM');
});

test('when the recording ends by itself the view stays with the final state and its download', { timeout: 90000 }, async (t) => {
  const dir = scratchDir();
  const link = path.join(dir, 'box');
  const box = await startBox(link, { 0: 51 });
  t.after(async () => { await box.stop(); });
  const output = path.join(dir, 'done.csv');
  const recording = await startRecording(['--port', link, '--channels', 'A0', '--every', '0.2', '--samples', '8',
    '--view', '--view-linger', '10m', '-o', output]);
  t.after(async () => { await recording.stop('SIGKILL'); });
  await waitUntil('the recording ended', () => /view stays at .* for 600 s or until Ctrl-C/.test(recording.stderr)
    || recording.exited, 20000);
  assert.equal(recording.exited, null, `still serving: ${recording.stderr}`);

  // The 8 ticks: rows, or ticks a loaded machine skipped, counted.
  const summary = /orphy: (\d+) samples every 0\.2 s to .*; ticks skipped: (\d+);/.exec(recording.stderr);
  assert.ok(summary, recording.stderr);
  const rows = Number(summary[1]);
  assert.equal(rows + Number(summary[2]), 8, recording.stderr);
  assert.equal(readFileSync(output, 'utf8').trimEnd().split('\n').length, rows + 1);

  // A page opened only now gets every row, says the recording has ended, and its download is the file.
  const page = await openPage(browser, recording.url);
  await waitUntil('every point', async () => (await chartData(page))?.[0].length === rows);
  await waitUntil('the end shown', async () => (await pageText(page, 'link')) === 'The recording has ended');
  assert.deepEqual((await chartData(page))[1], Array(rows).fill(volts(51)));
  assert.equal(await page.evaluate(() => document.getElementById('download').hidden), false);
  assert.equal(await pageText(page, 'download'), 'Download the recording');
  const href = await page.evaluate(() => document.getElementById('download').href);
  const downloaded = await page.evaluate(async (url) => (await fetch(url)).text(), href);
  assert.equal(downloaded, readFileSync(output, 'utf8'));
  assert.deepEqual(page.problems, []);

  // Ctrl-C ends it with the recording's own exit code.
  assert.deepEqual(await recording.stop('SIGINT'), { code: 0, signal: null });
});

test('--view-linger bounds the wait; Ctrl-C during the recording ends both at once', { timeout: 90000 }, async (t) => {
  const dir = scratchDir();
  const link = path.join(dir, 'box');
  const box = await startBox(link, { 0: 51 });
  t.after(async () => { await box.stop(); });
  const cases = [
    { what: 'a short linger runs out by itself', args: ['--samples', '3', '--view-linger', '1s'], stays: true },
    { what: 'no linger', args: ['--samples', '3', '--view-linger', '0'], stays: false },
    { what: 'the default away from a terminal', args: ['--samples', '3'], stays: false },
    { what: 'a recording stopped by Ctrl-C', args: ['--for', '1m', '--view-linger', '10m'], interrupt: true, stays: false },
  ];
  for (const [i, c] of cases.entries()) {
    const recording = await startRecording(['--port', link, '--channels', 'A0', '--every', '0.2', '--view',
      '-o', path.join(dir, `r${i}.csv`), ...c.args]);
    t.after(async () => { await recording.stop('SIGKILL'); });
    if (c.interrupt) {
      await waitUntil('rows', async () => (await fetch(`${recording.url}rows?from=0`)).ok);
      recording.child.kill('SIGINT');
    }
    const exited = await Promise.race([recording.exit, sleep(15000).then(() => null)]);
    assert.ok(exited, `${c.what}: the program ended by itself`);
    assert.equal(exited.signal, null, c.what);
    assert.equal(/view stays at/.test(recording.stderr), c.stays, `${c.what}: ${recording.stderr}`);
  }
  const bad = spawnSync(path.join(binDir, 'orphy'), ['record', '--port', link, '--channels', 'A0', '--every', '1',
    '--samples', '1', '--view-linger', 'soon'], { encoding: 'utf8', timeout: 20000 });
  assert.equal(bad.status, 2, bad.stderr);
  assert.match(bad.stderr, /--view-linger wants a duration .*'soon'/);
});

test('without its sibling orphy-view the static orphy says what is missing', { timeout: 30000 }, async () => {
  const dir = scratchDir();
  copyFileSync(path.join(binDir, 'orphy'), path.join(dir, 'orphy'));
  chmodSync(path.join(dir, 'orphy'), 0o755);
  const run = spawnSync(path.join(dir, 'orphy'), ['record', '--port', path.join(dir, 'none'), '--channels', 'A0',
    '--every', '1', '--samples', '1', '--view'], { encoding: 'utf8', timeout: 20000 });
  if (existsSync(path.join(binDir, 'orphy-view'))) {
    // The static build: orphy hands --view over to its sibling.
    assert.equal(run.status, 2, run.stderr);
    assert.match(run.stderr, /--view needs .*orphy-view beside orphy/);
  } else {
    // A build where orphy carries the view itself (sanitizers, dynamic programs).
    assert.match(run.stderr, /^view: http:\/\/127\.0\.0\.1:\d+\/$/m);
  }
});
