// Programs and pages for the live view's browser tests.
import { spawn } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const binDir = process.env.ORPHY_BIN_DIR ?? path.resolve(import.meta.dirname, '../../build/native/bin');
export const resultsDir = process.env.ORPHY_TEST_RESULTS ?? path.resolve(binDir, '../test-results');

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitUntil(what, check, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

export function scratchDir() {
  return mkdtempSync(path.join(tmpdir(), 'orphy-view-'));
}

const running = new Set();

// Ends every program still running (a failed test leaves some behind).
export async function stopAll() {
  await Promise.all([...running].map((program) => program.stop('SIGKILL')));
}

// A program whose standard output and error are kept; `env`: variables added to this process's.
export function startProgram(name, args, env = {}) {
  const child = spawn(path.join(binDir, name), args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...env } });
  const program = { child, stderr: '', stdout: '', exited: null };
  running.add(program);
  child.stdout.on('data', (d) => { program.stdout += d; });
  child.stderr.on('data', (d) => { program.stderr += d; });
  program.exit = new Promise((resolve) => child.on('exit', (code, signal) => {
    program.exited = { code, signal };
    running.delete(program);
    resolve(program.exited);
  }));
  program.stop = async (signal = 'SIGTERM') => {
    if (!program.exited) child.kill(signal);
    return program.exit;
  };
  return program;
}

// orphy-box answering fixed counts, its link at linkPath once it is ready.
export async function startBox(linkPath, analog, extra = []) {
  const args = ['--link', linkPath, '--quiet', ...extra];
  for (const [channel, count] of Object.entries(analog)) args.push('--analog', `${channel}=${count}`);
  const box = startProgram('orphy-box', args);
  await waitUntil('orphy-box ready', () => box.stdout.includes('orphy-box: ready') || box.exited, 10000);
  if (box.exited) throw new Error(`orphy-box ended: ${box.stderr}`);
  return box;
}

// `orphy record ... --view`: resolves once it has printed the page's address.
export async function startRecording(args) {
  const recording = startProgram('orphy', ['record', ...args]);
  const url = await waitUntil('the view address', () => {
    if (recording.exited) throw new Error(`orphy record ended: ${recording.stderr}`);
    const match = /^view: (http\S+)$/m.exec(recording.stderr);
    return match && match[1];
  }, 15000);
  recording.url = url;
  return recording;
}

// `orphy lab`: resolves once it has printed the page's address.
export async function startLab(args = [], env = {}) {
  const lab = startProgram('orphy', ['lab', ...args], env);
  const url = await waitUntil('the lab address', () => {
    if (lab.exited) throw new Error(`orphy lab ended: ${lab.stderr}`);
    const match = /^lab: (http\S+)$/m.exec(lab.stderr);
    return match && match[1];
  }, 15000);
  lab.url = url;
  return lab;
}

export async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Debian's chromium with a fresh profile (playwright-core downloads no browser).
export async function launchBrowser() {
  return chromium.launchPersistentContext(scratchDir(), {
    executablePath: process.env.ORPHY_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: { width: 1280, height: 740 },
  });
}

// A page with its console errors and uncaught exceptions kept.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  page.problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') page.problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => page.problems.push(`exception: ${error.message}`));
  await page.goto(url);
  return page;
}

// What the page's chart holds: x and one array per channel (null: a gap).
export function chartData(page) {
  return page.evaluate(() => {
    const view = window.orphyView;
    return view && view.chart ? view.chart.data.map((series) => Array.from(series)) : null;
  });
}

export function pageText(page, id) {
  return page.evaluate((which) => document.getElementById(which).textContent, id);
}

