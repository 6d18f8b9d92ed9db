// The installed orphy.exe under wine64, as a teacher runs it: it records A0
// from orphy-box through the prefix's Com2: (with "view": Debian's chromium
// shows its live view from Linux), and Ctrl-C ends it after the row in
// progress with its summary. Used by windows_installer.sh.
//   node installed_recording.mjs plain|view ORPHY_EXE ORPHY_BOX BOX_LINK WORK_DIR
// WINEPREFIX names the prefix. Exit status 0 when every check holds.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { chartData, launchBrowser, openPage, pageText, waitUntil } from '../../web/test/harness.mjs';

const [mode, exe, boxProgram, link, work] = process.argv.slice(2);
const volts = (count) => (count * 5) / 255;

function start(command, args, options = {}) {
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  const program = { child, stdout: '', stderr: '', exited: null };
  child.stdout.on('data', (d) => { program.stdout += d; });
  child.stderr.on('data', (d) => { program.stderr += d; });
  program.exit = new Promise((resolve) => child.on('exit', (code, signal) => {
    program.exited = { code, signal };
    resolve(program.exited);
  }));
  return program;
}

const box = start(boxProgram, ['--link', link, '--quiet', '--analog', '0=128']);
let recording;
let browser;
try {
  await waitUntil('orphy-box ready', () => box.stdout.includes('orphy-box: ready') || box.exited, 10000);
  assert.equal(box.exited, null, `orphy-box ended: ${box.stderr}`);

  const file = `${mode}.csv`;
  const args = [exe, 'record', '--port', 'Com2:', '--channels', 'A0', '--every', '0.25', '--for', '10m', '-o', file];
  if (mode === 'view') args.push('--view');
  recording = start('/usr/lib/wine/wine64', args, { cwd: work });
  if (mode === 'view') {
    const url = await waitUntil('the view address', () => {
      if (recording.exited) throw new Error(`orphy.exe record ended: ${JSON.stringify(recording.exited)} ${recording.stderr}`);
      const match = /^view: (http\S+?)\r?$/m.exec(recording.stderr);
      return match && match[1];
    }, 60000);
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
    browser = await launchBrowser();
    const page = await openPage(browser, url);
    await waitUntil('ten points in the page', async () => (await chartData(page))?.[0].length >= 10, 30000);
    const data = await chartData(page);
    assert.deepEqual(data[1].slice(0, 10), Array(10).fill(volts(128)), `A0 in the page: ${data[1]}`);
    assert.equal(await pageText(page, 'box'), 'answers');
    assert.deepEqual(page.problems, []);
  } else {
    await waitUntil('six rows in the file', () => {
      if (recording.exited) throw new Error(`orphy.exe record ended: ${JSON.stringify(recording.exited)} ${recording.stderr}`);
      try { return readFileSync(path.join(work, file), 'utf8').split('\n').length > 7; } catch { return false; }
    }, 60000);
  }

  // Ctrl-C: Wine hands the console's interrupt to the program's control handler.
  recording.child.kill('SIGINT');
  const ended = await Promise.race([recording.exit, new Promise((resolve) => setTimeout(() => resolve(null), 20000))]);
  assert.ok(ended, `orphy.exe still running 20 s after Ctrl-C: ${recording.stderr}`);
  assert.deepEqual(ended, { code: 0, signal: null }, recording.stderr);

  const text = readFileSync(path.join(work, file), 'utf8');
  const lines = text.split(/\r?\n/);
  assert.equal(lines.at(-1), '', 'the file ends with a whole row');
  const rows = lines.length - 2;  // less the header and the empty piece after the last newline
  assert.ok(rows >= 6, `rows in the file: ${rows}`);
  assert.equal(lines[0], 'elapsed (s),time,A0 (V),status');
  // On the schedule: a tick a loaded machine skipped (Wine, chromium and the
  // page's polls share its processors) leaves its gap and says so in the next row.
  let tick = -1;
  lines.slice(1, -1).forEach((line, i) => {
    const [elapsed, , a0, status] = line.split(',');
    const next = Number(elapsed) / 0.25;
    const skipped = next - tick - 1;
    assert.ok(Number.isInteger(next) && skipped >= 0, `row ${i} on the schedule after tick ${tick}: ${line}`);
    assert.equal(status, skipped === 0 ? '' : `${skipped} tick${skipped === 1 ? '' : 's'} skipped before this row`,
                 `row ${i}: ${line}`);
    assert.equal(Number(a0), volts(128), `row ${i} holds the box's value: ${line}`);
    tick = next;
  });
  assert.match(recording.stderr, new RegExp(`^orphy: ${rows} samples every 0\\.25 s to ${mode}\\.csv, stopped by a signal at`, 'm'));
  console.log(`ok: ${rows} rows, ended by Ctrl-C`);
} finally {
  if (recording && !recording.exited) recording.child.kill('SIGKILL');
  await browser?.close();
  if (!box.exited) box.child.kill('SIGTERM');
  await box.exit;
}
