// `orphy lab` in Debian's chromium: a whole experiment by clicks, against orphy-box.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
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

test('a whole experiment by clicks: find, tick, time the box, calibrate, keep volts, trigger, output step, start, reload, stop, download', { timeout: 150000 }, async (t) => {
  const dir = scratchDir();
  const link = path.join(dir, 'box');
  const boxState = path.join(dir, 'state');
  // A0 answers a fixed count; A1 is the box's own slow sine (20 s).
  const box = await startBox(link, { 0: 128 }, ['--state', boxState]);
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
  // The shortest interval timed on the box, and taken by a click.
  assert.equal(await page.isHidden('#use-measured'), true);
  await page.click('#measure-interval');
  await waitUntil('the interval measured', async () => /measured on the box: /.test(await text(page, '#measured-interval')));
  const measured = /measured on the box: ([0-9.]+) s \(the slowest of 4 test scans took ([0-9.]+) ms\)/.exec(await text(page, '#measured-interval'));
  assert.ok(measured, await text(page, '#measured-interval'));
  const shortest = Number(/: ([0-9.]+) s/.exec(await text(page, '#shortest'))[1]);
  assert.ok(Number(measured[1]) >= shortest && Number(measured[1]) * 1000 > Number(measured[2]), `${measured[0]}, floor ${shortest}`);
  assert.match(await text(page, '#message'), new RegExp(`for A0, A1 is ${measured[1].replace('.', '\\.')} s`));
  mkdirSync(resultsDir, { recursive: true });
  await page.locator('#timing-panel').screenshot({ path: path.join(resultsDir, 'lab-measured-test.png') });
  await page.click('#use-measured');
  assert.equal(await page.inputValue('#interval'), measured[1]);
  // A setup a run would refuse is refused before the box is timed, with its reason.
  await page.fill('#cal-A0-v1', '1');
  await page.fill('#cal-A0-x1', '0');
  await page.fill('#cal-A0-v2', '1');
  await page.fill('#cal-A0-x2', '5');
  await page.click('#measure-interval');
  await waitUntil('the refusal', async () => /same reading/.test(await text(page, '#message')));
  assert.equal(await text(page, '#measured-interval'), '');
  assert.equal(await page.isHidden('#use-measured'), true);
  page.problems.length = 0;
  for (const field of ['v1', 'x1', 'v2', 'x2']) await page.fill(`#cal-A0-${field}`, '');

  await page.fill('#interval', '0.5');
  await page.click('#until-stopped');
  assert.equal(await page.isDisabled('#duration'), true);

  // A0 becomes T in °C: its present reading is 20 °C, 0 V is 0 °C.
  await page.fill('#name-A0', 'T');
  await page.fill('#unit-A0', '°C');
  await page.click('#measure-A0-1');
  await waitUntil('A0 measured', async () => (await page.inputValue('#cal-A0-v1')) !== '');
  const reading = Number(await page.inputValue('#cal-A0-v1'));
  assert.equal(reading, Number(volts(128).toFixed(3)));
  await page.fill('#cal-A0-x1', '20');
  await page.fill('#cal-A0-v2', '0');
  await page.fill('#cal-A0-x2', '0');
  await page.click('#keep-volts');

  // The trigger: A1 through the middle of its sine, the way it goes next.
  await page.click('#measure-A1-1');
  await waitUntil('A1 measured', async () => (await page.inputValue('#cal-A1-v1')) !== '');
  const a1 = Number(await page.inputValue('#cal-A1-v1'));
  await page.fill('#cal-A1-v1', '');
  await page.click('#use-trigger');
  await page.selectOption('#trigger-channel', 'A1');
  await page.selectOption('#trigger-edge', a1 < 2.5 ? 'rising' : 'falling');
  await page.fill('#trigger-level', '2.5');
  await page.fill('#trigger-before', '4');
  await page.fill('#trigger-timeout', '40');

  // The output step at 2 s, and B3 on at 3 s.
  await page.click('#add-action');
  await page.fill('#action-at-0', '2');
  await page.selectOption('#action-target-0', 'output_volts');
  await page.fill('#action-value-0', '3');
  await page.click('#add-action');
  await page.fill('#action-at-1', '3');
  await page.selectOption('#action-target-1', 'B3');
  await page.fill('#action-value-1', 'on');
  // Timed again with the actions: one scan of A0, A1 (0.223 s) plus 3 V sent
  // twice at 9600 baud leaves them room, 0.241 s, which the figure never undercuts.
  await page.click('#measure-interval');
  await waitUntil('the interval measured with the actions', async () => /measured on the box: /.test(await text(page, '#measured-interval')));
  const withActions = await text(page, '#measured-interval');
  const figure = Number(/measured on the box: ([0-9.]+) s/.exec(withActions)[1]);
  assert.ok(figure >= 0.241, withActions);
  if (/, raised to one scan plus room for an output action$/.test(withActions)) assert.equal(figure, 0.241, withActions);
  await page.locator('#timing-panel').screenshot({ path: path.join(resultsDir, 'lab-measured-actions-test.png') });

  await page.click('#start');
  await waitUntil('the recording started', async () => (await text(page, '#message')) === 'Recording 1 started.');
  assert.equal(await page.isDisabled('#start'), true);
  assert.equal(await page.isDisabled('#set-output'), true, 'no output by hand while it runs');
  assert.match(await text(page, '#outputs-note'), /Recording 1 runs on this box/);

  // The values grow on the live chart once the trigger has come.
  await waitUntil('eight points', async () => (await liveData(page))?.[0].length >= 8, 40000);
  const first = await liveData(page);
  const celsius = (20 / reading) * volts(128);
  assert.ok(first[1].every((v) => Math.abs(v - celsius) < 1e-9), `T in °C: ${first[1]}`);
  assert.ok(first[2].every((v) => v === volts(128)), `A0's volts kept beside: ${first[2]}`);
  assert.ok(first[3].every((v) => v >= 0 && v <= 5), `A1 in volts: ${first[3]}`);
  const frame = page.frame({ url: /\/live\/$/ });
  assert.equal(await frame.locator('#latest-T').textContent(), celsius.toFixed(3));

  // A second Start, from this page or any other, is refused with the reason.
  const second = await page.evaluate(async (port) => {
    const response = await fetch('api/start', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Orphy-Secret': window.orphyLab.secret },
      body: JSON.stringify({ port, interval: '1', duration: '5s', setup: { channels: [{ channel: 'A2' }] } }),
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
  assert.equal(await page.isChecked('#ch-A0'), true, 'and its setup');
  assert.equal(await page.inputValue('#name-A0'), 'T');
  assert.equal(Number(await page.inputValue('#cal-A0-v1')), reading, 'the points as typed');
  assert.equal(await page.isChecked('#keep-volts'), true);
  assert.equal(await page.inputValue('#action-target-1'), 'B3');
  assert.equal(await page.isDisabled('#stop'), false);
  await waitUntil('the chart back with every point', async () => (await liveData(page))?.[0].length > before + 2, 15000);
  await waitUntil('6 s recorded', async () => (await liveData(page))[0].at(-1) >= 6, 20000);
  mkdirSync(resultsDir, { recursive: true });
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
  assert.equal(lines[0], 'elapsed (s),time,T (°C),A0 (V),A1 (V),status');
  const rows = lines.slice(1).map((line) => line.split(','));
  assert.equal(rows.length, state.recordings[0].rows);
  const before0 = rows.filter((row) => Number(row[0]) < 0).length;
  assert.ok(before0 >= 1 && before0 <= 4, `up to 4 rows kept from before the trigger: ${before0}\n${csv}`);
  assert.equal(Number(rows[before0][0]), 0);
  assert.match(rows[before0][5], /^trigger/, `the trigger's row says so:\n${csv}`);
  const a1AtTrigger = Number(rows[before0][4]);
  assert.ok(a1 < 2.5 ? a1AtTrigger >= 2.5 : a1AtTrigger <= 2.5, `A1 crossed 2.5 V: ${a1AtTrigger}`);
  rows.forEach((row, i) => {
    assert.ok(Number.isInteger(Number(row[0]) / 0.5) && (i === 0 || Number(row[0]) > Number(rows[i - 1][0])),
      `row ${i}: on the schedule: ${row[0]}`);
    assert.ok(Math.abs(Number(row[2]) - celsius) < 1e-9, `row ${i}: T`);
    assert.equal(Number(row[3]), volts(128), `row ${i}: A0's volts`);
    assert.ok(Number(row[4]) >= 0 && Number(row[4]) <= 5, `row ${i}: A1`);
  });
  assert.ok(rows.some((row) => /output set to 3 V at 2\.\d+ s/.test(row[5])), `the step's real time:\n${csv}`);
  assert.ok(rows.some((row) => /B3 on at 3\.\d+ s/.test(row[5])), `B3's real time:\n${csv}`);
  assert.match(readFileSync(boxState, 'utf8'), /level=153/, 'the box took 3 V');
  assert.match(readFileSync(boxState, 'utf8'), /bits=000100/, 'and B3 on');
  // The frame polls on its own: the last rows may reach it after the download.
  await waitUntil('the chart has every row', async () => (await liveData(page))[0].length >= rows.length, 10000);
  const chart = await liveData(page);
  assert.deepEqual(chart[3], rows.map((row) => Number(row[4])), 'the chart holds the file\'s A1');
  assert.match(await text(page, '#recording-1'), /output set to 3 V at 2\./);

  for (const [name, start] of [['-semicolon.csv', 'elapsed (s);time;T (°C);A0 (V);A1 (V);status'],
    ['.tsv', 'elapsed (s)\ttime\tT (°C)\tA0 (V)\tA1 (V)\tstatus'], ['.svg', '<svg xmlns']]) {
    const body = await page.evaluate(async (url) => (await fetch(url)).text(), `recordings/1/recording-1${name}`);
    assert.ok(body.startsWith(start), `${name}: ${body.slice(0, 80)}`);
  }

  // The setup saved, then loaded into a fresh page: the same controls.
  const [saved] = await Promise.all([
    page.waitForEvent('download', { timeout: 10000 })
      .catch(async (error) => { throw new Error(`${error.message}: ${await text(page, '#message')}`); }),
    page.click('#save-setup'),
  ]);
  assert.equal(saved.suggestedFilename(), 'orphy-setup.json');
  const setupPath = await saved.path();
  const setupFile = JSON.parse(readFileSync(setupPath, 'utf8'));
  assert.equal(setupFile.channels[0].name, 'T');
  assert.deepEqual(setupFile.channels[0].points, [{ reading, value: 20 }, { reading: 0, value: 0 }]);
  assert.equal(setupFile.keep_volts, true);
  assert.equal(setupFile.until_stopped, true);
  assert.equal(setupFile.interval_seconds, 0.5);
  const fresh = await openPage(browser, lab.url);
  await waitUntil('the page ready', async () => (await text(fresh, '#message')).length > 0 && (await fresh.evaluate(() => window.orphyLab.secret)) !== null);
  await fresh.setInputFiles('#load-setup', setupPath);
  await waitUntil('the setup loaded', async () => /is loaded/.test(await text(fresh, '#message')));
  assert.equal(await fresh.isChecked('#ch-A0'), true);
  assert.equal(await fresh.isChecked('#ch-A1'), true);
  assert.equal(await fresh.inputValue('#name-A0'), 'T');
  assert.equal(await fresh.inputValue('#unit-A0'), '°C');
  // The user's own points, not two of the line's.
  assert.deepEqual(await Promise.all(['v1', 'x1', 'v2', 'x2'].map((f) => fresh.inputValue(`#cal-A0-${f}`))),
    [String(reading), '20', '0', '0']);
  assert.equal(await fresh.isChecked('#keep-volts'), true);
  assert.equal(await fresh.isChecked('#use-trigger'), true);
  assert.equal(await fresh.inputValue('#trigger-level'), '2.5');
  assert.equal(await fresh.inputValue('#action-value-0'), '3');
  assert.equal(await fresh.inputValue('#action-target-1'), 'B3');
  await fresh.screenshot({ path: path.join(resultsDir, 'lab-loaded-test.png'), fullPage: true });
  // A file that gives scale and offset, as earlier files may, shows two points of its line.
  const oldSetup = path.join(dir, 'old.json');
  writeFileSync(oldSetup, '{"channels":[{"channel":"A2","name":"U","unit":"V","scale":2,"offset":-1}],"interval_seconds":1}');
  await fresh.setInputFiles('#load-setup', oldSetup);
  await waitUntil('the older file loaded', async () => /old\.json is loaded/.test(await text(fresh, '#message')));
  assert.deepEqual(await Promise.all(['v1', 'x1', 'v2', 'x2'].map((f) => fresh.inputValue(`#cal-A2-${f}`))),
    ['0', '-1', '1', '1']);
  assert.equal(await fresh.isChecked('#ch-A0'), false);
  assert.equal(await fresh.isChecked('#keep-volts'), false);
  // A file the library refuses is said so, with its reason.
  const badSetup = path.join(dir, 'bad.json');
  writeFileSync(badSetup, '{"channels":[{"channel":"A0","points":[{"reading":1,"value":0},{"reading":1,"value":5}]}]}');
  await fresh.setInputFiles('#load-setup', badSetup);
  await waitUntil('the refusal', async () => /bad\.json: .*same reading/.test(await text(fresh, '#message')));
  fresh.problems.length = 0;

  // Outputs by hand once the recording has ended.
  await page.fill('#output-volts', '2.5');
  await page.click('#set-output');
  await waitUntil('the output set', async () => /level 128 of 255/.test(await text(page, '#message')));
  await waitUntil('the box at level 128', async () => /level=128/.test(readFileSync(boxState, 'utf8')));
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
      <input name='{"port":"${link}","setup":{"channels":[{"channel":"A0"}]},"interval":"1","duration":"5s","x":"' value='"}'></form>`);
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
