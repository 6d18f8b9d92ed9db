// `orphy lab` in Debian's chromium: a whole experiment by clicks, against orphy-box.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
  launchBrowser, openPage, resultsDir, scratchDir, sleep, startBox, startLab, stopAll, waitUntil,
} from './harness.mjs';

const volts = (count) => (count * 5) / 255;
let browser;

before(async () => { browser = await launchBrowser(); });
after(async () => {
  await stopAll();
  await browser?.close();
});

// The live chart is the view's page in a frame: what it holds.
async function liveData(page) {
  const frame = page.frame({ url: /\/live\/$/ });
  if (!frame) return null;
  return frame.evaluate(() => {
    const view = window.orphyView;
    return view && view.chart ? view.chart.data.map((series) => Array.from(series)) : null;
  });
}

async function labState(page) {
  return page.evaluate(async () => (await (await fetch('api/state')).json()).lab);
}

const text = (page, selector) => page.locator(selector).textContent();

test('a whole experiment by clicks: find the box, tick, start, watch, reload, stop, download', { timeout: 120000 }, async (t) => {
  const dir = scratchDir();
  const link = path.join(dir, 'box');
  // A0 answers a fixed count; A1 is the box's own slow sine.
  const box = await startBox(link, { 0: 128 });
  const lab = await startLab([], { ORPHY_COM1: link });
  t.after(async () => { await lab.stop('SIGKILL'); await box.stop(); });
  assert.match(lab.url, /^http:\/\/127\.0\.0\.1:\d+\/$/);

  let page = await openPage(browser, lab.url);
  await waitUntil('the page ready', async () => (await text(page, '#message')).startsWith('Ready'));

  await page.click('#find');
  await waitUntil('the box found', async () => (await page.inputValue('#port')) === link);
  assert.match(await text(page, '#message'), /The box answers on/);

  await page.click('#ch-A0');
  await page.click('#ch-A1');
  await waitUntil('the shortest interval shown', async () => /shortest for these channels: 0\.\d+ s/.test(await text(page, '#shortest')));
  await page.fill('#interval', '0.5');
  await page.click('#until-stopped');
  assert.equal(await page.isDisabled('#duration'), true);
  // What the engine does not do yet is shown, disabled, with its reason.
  for (const selector of ['#cal-A0-v1', '#name-A0', '#trigger-level', '#add-action', '#save-setup']) {
    assert.equal(await page.isDisabled(selector), true, selector);
  }
  assert.equal(await page.locator('.engine-note').first().isVisible(), true);

  await page.click('#start');
  await waitUntil('the recording started', async () => (await text(page, '#message')) === 'Recording 1 started.');
  assert.equal(await page.isDisabled('#start'), true);
  assert.equal(await page.isDisabled('#set-output'), true, 'no output by hand while it runs');
  assert.match(await text(page, '#outputs-note'), /Recording 1 runs on this box/);

  // The values grow on the live chart.
  await waitUntil('eight points', async () => (await liveData(page))?.[0].length >= 8, 15000);
  const first = await liveData(page);
  assert.deepEqual(first[1].slice(0, 8), Array(8).fill(volts(128)));
  assert.ok(first[2].every((v) => v >= 0 && v <= 5), `A1 in volts: ${first[2]}`);
  const frame = page.frame({ url: /\/live\/$/ });
  assert.equal(await frame.locator('#latest-A0').textContent(), volts(128).toFixed(3));
  mkdirSync(resultsDir, { recursive: true });

  // A second Start, from this page or any other, is refused with the reason.
  const second = await page.evaluate(async (port) => {
    const response = await fetch('api/start', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Orphy-Secret': window.orphyLab.secret },
      body: JSON.stringify({ port, channels: [{ channel: 'A2' }], interval: '1', duration: '5s' }),
    });
    return { status: response.status, body: await response.json() };
  }, link);
  assert.equal(second.status, 409);
  assert.match(second.body.error, /recording 1 runs on .*stop it first/);
  assert.deepEqual(page.problems, ['console: Failed to load resource: the server responded with a status of 409 (Conflict)']);
  page.problems.length = 0;

  // A reload loses nothing: the run goes on and the new page shows it from its start.
  const before = (await liveData(page))[0].length;
  await page.reload();
  await waitUntil('the running recording shown', async () => (await text(page, '#run-state')).startsWith('Recording 1:'));
  assert.equal(await page.inputValue('#port'), link, 'the page takes the running recording\'s port');
  assert.equal(await page.isDisabled('#stop'), false);
  await waitUntil('the chart back with every point', async () => (await liveData(page))?.[0].length > before + 2, 15000);
  const again = await liveData(page);
  assert.equal(again[0][0], 0, 'from the recording\'s first row');
  await waitUntil('10 s recorded', async () => (await liveData(page))[0].at(-1) >= 10, 20000);
  await page.screenshot({ path: path.join(resultsDir, 'lab-test.png'), fullPage: true });

  await page.click('#stop');
  await waitUntil('the recording ended', async () => (await text(page, '#run-state')).startsWith('Recording 1 has ended'));
  assert.equal(await page.isDisabled('#start'), false);
  const state = await labState(page);
  assert.equal(state.recordings.length, 1);
  assert.equal(state.recordings[0].running, false);

  // The CSV, by a click on its link, holds the box's values row for row.
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.locator('#recording-1 a', { hasText: /^CSV$/ }).click(),
  ]);
  assert.equal(download.suggestedFilename(), 'recording-1.csv');
  const csv = readFileSync(await download.path(), 'utf8');
  const lines = csv.trimEnd().split('\n');
  assert.equal(lines[0], 'elapsed (s),time,A0 (V),A1 (V),status');
  const rows = lines.slice(1).map((line) => line.split(','));
  assert.equal(rows.length, state.recordings[0].rows);
  rows.forEach((row, i) => {
    assert.ok(Number.isInteger(Number(row[0]) / 0.5) && (i === 0 || Number(row[0]) > Number(rows[i - 1][0])),
      `row ${i}: on the schedule: ${row[0]}`);
    assert.equal(Number(row[2]), volts(128), `row ${i}: A0`);
    assert.ok(Number(row[3]) >= 0 && Number(row[3]) <= 5, `row ${i}: A1`);
    assert.match(row[4], /^(|\d+ ticks? skipped before this row)$/, `row ${i}: no reading missing`);
  });
  assert.ok(new Set(rows.map((row) => row[3])).size > 3, 'A1 follows the sine');
  const chart = await liveData(page);
  assert.deepEqual(chart[2], rows.map((row) => Number(row[3])), 'the chart holds the file\'s A1');

  for (const [name, start] of [['-semicolon.csv', 'elapsed (s);time;A0 (V);A1 (V);status'],
    ['.tsv', 'elapsed (s)\ttime\tA0 (V)\tA1 (V)\tstatus'], ['.svg', '<svg xmlns']]) {
    const body = await page.evaluate(async (url) => (await fetch(url)).text(), `recordings/1/recording-1${name}`);
    assert.ok(body.startsWith(start), `${name}: ${body.slice(0, 80)}`);
  }

  // Outputs by hand once the recording has ended.
  await page.fill('#output-volts', '2.5');
  await page.click('#set-output');
  await waitUntil('the output set', async () => /level 128 of 255/.test(await text(page, '#message')));
  await page.click('#bit-B3');
  await waitUntil('B3 on', async () => (await text(page, '#bit-B3')) === 'B3 on');
  assert.deepEqual(page.problems, []);
  page = null;
});

test('a page of another site can neither start a recording nor set an output', { timeout: 60000 }, async (t) => {
  const dir = scratchDir();
  const link = path.join(dir, 'box');
  const stateFile = path.join(dir, 'state');
  const box = await startBox(link, { 0: 10 }, ['--state', stateFile]);
  const lab = await startLab();
  t.after(async () => { await lab.stop('SIGKILL'); await box.stop(); });

  // The other site's page tries every way a page may send a request.
  const evil = createServer((req, res) => {
    res.setHeader('Content-Type', 'text/html');
    res.end(`<!doctype html><form id="f" method="POST" action="${lab.url}api/start" enctype="text/plain">
      <input name='{"port":"${link}","channels":[{"channel":"A0"}],"interval":"1","duration":"5s","x":"' value='"}'></form>`);
  });
  await new Promise((resolve) => evil.listen(0, '127.0.0.1', resolve));
  t.after(() => evil.close());
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${evil.address().port}/`);
  const attempts = await page.evaluate(async ({ url, port }) => {
    const outcomes = [];
    const body = JSON.stringify({ port, volts: 5 });
    for (const init of [
      { method: 'POST', mode: 'no-cors', body, headers: { 'Content-Type': 'text/plain' } },
      { method: 'POST', body, headers: { 'Content-Type': 'application/json', 'X-Orphy-Secret': 'guess' } },
    ]) {
      try {
        const response = await fetch(`${url}api/output`, init);
        outcomes.push(response.type);
      } catch (error) {
        outcomes.push('blocked');
      }
    }
    // Nor may it read the secret.
    try {
      await (await fetch(`${url}api/state`)).json();
      outcomes.push('read');
    } catch (error) {
      outcomes.push('unreadable');
    }
    return outcomes;
  }, { url: lab.url, port: link });
  assert.deepEqual(attempts, ['opaque', 'blocked', 'unreadable']);
  await Promise.all([page.waitForNavigation().catch(() => {}), page.evaluate(() => document.getElementById('f').submit())]);
  assert.match(await page.content(), /requests from another site are refused/);

  const own = await openPage(browser, lab.url);
  await waitUntil('the page ready', async () => (await text(own, '#message')).startsWith('Ready'));
  assert.deepEqual((await labState(own)).recordings, [], 'no recording started');
  await sleep(300);
  const boxState = (() => { try { return readFileSync(stateFile, 'utf8'); } catch { return ''; } })();
  assert.doesNotMatch(boxState, /level=255/, 'the output was never set');
});

test('beyond loopback the lab answers only through its printed address', { timeout: 60000 }, async (t) => {
  const lab = await startLab(['--listen', '0.0.0.0:0']);
  t.after(async () => { await lab.stop('SIGKILL'); });
  const match = /^http:\/\/[^/]+:(\d+)\/([0-9a-f]{32})\/$/.exec(lab.url);
  assert.ok(match, lab.url);
  const [, port, token] = match;
  const local = `http://127.0.0.1:${port}`;
  const page = await openPage(browser, `${local}/${token}/`);
  await waitUntil('the page ready', async () => (await text(page, '#message')).startsWith('Ready'));
  for (const bare of [`${local}/`, `${local}/api/state`, `${local}/live/`]) {
    const response = await fetch(bare);
    assert.equal(response.status, 403, bare);
  }
  const posted = await fetch(`${local}/api/find`, { method: 'POST', body: '{}' });
  assert.equal(posted.status, 403);
  // Ctrl-C ends it cleanly.
  assert.deepEqual(await lab.stop('SIGINT'), { code: 0, signal: null });
});
