// The class page of `orphy class` in Debian's chromium: a real mosquitto on
// loopback, twelve test stations publishing what `orphy record --publish`
// sends, and each station's own file to compare the downloads with.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import {
  freePort, launchBrowser, openPage, resultsDir, scratchDir, startProgram, stopAll, waitUntil,
} from './harness.mjs';

let browser;
let broker;

before(async () => { browser = await launchBrowser(); });
after(async () => {
  await stopAll();
  broker?.kill('SIGKILL');
  await browser?.close();
});

// A broker of its own: a generated config, a free port, stopped by the test.
async function startBroker(dir) {
  const port = await freePort();
  const config = path.join(dir, 'mosquitto.conf');
  writeFileSync(config, `listener ${port} 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest stderr\n`);
  const child = spawn('mosquitto', ['-c', config], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => { log += d; });
  await waitUntil('mosquitto listening', () => log.includes('Opening ipv4 listen socket') || child.exitCode !== null);
  assert.equal(child.exitCode, null, `mosquitto ended: ${log}`);
  return { child, port };
}

const tileState = (page, name) => page.evaluate((n) => document.querySelector(`.tile[data-station="${n}"]`)?.dataset.state, name);
const points = (page, name) => page.evaluate((n) => {
  const station = window.orphyClass.stations.find((s) => s && s.name === n);
  return station ? station.data[0].length : 0;
}, name);

// A click that starts no download within 10 s is tried once more:
// chromium drops an eleventh download begun within a second of ten others
// (its request never reaches the server; see docs/class.md).
async function download(page, click) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      const [file] = await Promise.all([page.waitForEvent('download', { timeout: 10000 }), click()]);
      return readFileSync(await file.path(), 'utf8');
    } catch (error) {
      if (attempt === 2) throw error;
    }
  }
}

test('twelve stations: tiles appear and grow, a killed station shows offline, the large view, the downloads match',
  { timeout: 120000 }, async () => {
    const dir = scratchDir();
    ({ child: broker } = { child: null });
    const started = await startBroker(dir);
    broker = started.child;
    const watcher = startProgram('orphy', ['class', '--broker', `mqtt://127.0.0.1:${started.port}/lab`,
      '--client-id', 'browser-test']);
    const url = await waitUntil('the class address', () => {
      if (watcher.exited) throw new Error(`orphy class ended: ${watcher.stderr}`);
      const match = /^class: (http\S+)$/m.exec(watcher.stderr);
      return match && match[1];
    }, 15000);

    const names = Array.from({ length: 12 }, (_, i) => `bench-${String(i + 1).padStart(2, '0')}`);
    const formats = ['csv', 'tsv', 'csv-semicolon'];
    const stations = names.map((name, i) => {
      const format = formats[i % 3];
      const file = path.join(dir, `own-${name}${format === 'tsv' ? '.tsv' : '.csv'}`);
      const program = startProgram('class-test-station', ['--port', String(started.port), '--prefix', 'lab',
        '--station', name, '--rows', '0', '--every-ms', String(100 + 10 * i), '--file', file, '--format', format]);
      return { name, file, program, fileName: `${name}${format === 'tsv' ? '.tsv' : '.csv'}` };
    });

    const page = await openPage(browser, url);
    await waitUntil('twelve tiles', async () => (await page.locator('.tile').count()) === 12, 20000);
    const before = await points(page, 'bench-05');
    await waitUntil('bench-05 grows', async () => (await points(page, 'bench-05')) > before + 10, 15000);
    assert.equal(await tileState(page, 'bench-05'), 'recording');

    // A station whose process dies: its last will.
    const killed = stations[6];
    await killed.program.stop('SIGKILL');
    await waitUntil('bench-07 offline', async () => (await tileState(page, killed.name)) === 'offline', 30000);
    assert.equal(await page.locator(`.tile[data-station="${killed.name}"] .state`).textContent(), 'offline');

    // The others finish; their tiles say so.
    await Promise.all(stations.filter((s) => s !== killed).map((s) => s.program.stop('SIGTERM')));
    for (const s of stations.filter((st) => st !== killed)) {
      await waitUntil(`${s.name} finished`, async () => (await tileState(page, s.name)) === 'finished', 20000);
    }
    await page.screenshot({ path: path.join(resultsDir, 'class-test.png'), fullPage: true });

    // A click shows one station large, with its chart and values.
    await page.locator('.tile[data-station="bench-03"]').click();
    await waitUntil('the large view', () => page.evaluate(() => !document.getElementById('large').hidden));
    assert.equal(await page.locator('#large-name').textContent(), 'bench-03');
    assert.ok(await page.evaluate(() => window.orphyClass.largeChart.data[0].length > 10));
    await page.screenshot({ path: path.join(resultsDir, 'class-test-large.png') });
    const one = await download(page, () => page.locator('#large-download').click());
    assert.equal(one, readFileSync(stations[2].file, 'utf8'), 'the large view\'s download is the station\'s file');
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.getElementById('large').hidden), true);

    // Each tile's download, and the zip, hold the stations' own files.
    for (const s of stations.filter((st) => st !== killed)) {
      const text = await download(page, () => page.locator(`.tile[data-station="${s.name}"] .download`).click());
      assert.equal(text, readFileSync(s.file, 'utf8'), `${s.name}'s download`);
    }
    const [zipFile] = await Promise.all([page.waitForEvent('download'), page.locator('#zip').click()]);
    const zipPath = path.join(dir, 'class.zip');
    await zipFile.saveAs(zipPath);
    const unpacked = path.join(dir, 'unpacked');
    mkdirSync(unpacked);
    assert.equal(spawnSync('unzip', ['-q', '-d', unpacked, zipPath]).status, 0);
    for (const s of stations) {
      const rebuilt = readFileSync(path.join(unpacked, s.fileName), 'utf8');
      const own = readFileSync(s.file, 'utf8');
      // A station killed between writing a row and sending it has that row only in its file.
      if (s === killed) assert.ok(own.startsWith(rebuilt) && own.split('\n').length - rebuilt.split('\n').length <= 1, s.name);
      else assert.equal(rebuilt, own, `${s.name} in the zip`);
    }
    assert.deepEqual(page.problems, []);
    await watcher.stop();
  });
