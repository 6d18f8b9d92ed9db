// A recording started through `orphy lab` as its page starts one, watched
// as an open page watches it; then each row's start lateness, from the
// row's own times.
//
//   node bench/lab_page.mjs lab URL PORT INTERVAL SECONDS [SCREENSHOT]
//     gets the page's secret (api/state), POSTs api/start for A0 on PORT,
//     polls api/state every 1 s and live/rows every 0.2 s until it ends;
//     with SCREENSHOT the page is open in headless chromium the whole time
//     too, and its picture is saved there at the end.
//   node bench/lab_page.mjs view URL
//     the same reading of an `orphy record --view` (to check the figures
//     against the summary that orphy record prints).
//
// A row's lateness: its scan's wall time minus its place on the schedule
// (elapsed), less the smallest such difference of the recording (its least
// late row). The engine reads the wall clock right after the monotonic one
// at each scan's start, and both clocks run at the same rate between steps,
// so this is the lateness the engine measures, short of that smallest one
// (a few µs: the first scan starts as the schedule does). Prints one line
// of key=value figures.
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [mode, url, ...rest] = process.argv.slice(2);
const STATE_MS = 1000;  // as the lab page
const POLL_MS = 200;    // as its live chart
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
let requests = 0;
let failures = 0;

async function getJson(address) {
  requests += 1;
  const response = await fetch(address, { cache: 'no-store' });
  if (!response.ok) throw new Error(`${address}: ${response.status} ${await response.text()}`);
  return response.json();
}

// As the live chart: meta until the recording has begun, then new rows.
async function followRows(base, done) {
  let session = null;
  let next = 0;
  let progress = null;
  while (!done()) {
    let wait = POLL_MS;
    try {
      if (session === null) {
        const meta = await getJson(`${base}meta`);
        if (meta.channels) session = meta.session;
      } else {
        const reply = await getJson(`${base}rows?from=${next}`);
        if (reply.session !== session) {
          session = null;
          next = 0;
          continue;
        }
        next = reply.next;
        progress = reply.progress;
        if (reply.next < reply.progress.rows) wait = 0;
      }
    } catch {
      failures += 1;
    }
    await sleep(wait);
  }
  return progress;
}

// Every row's elapsed and wall time, one row a request: a reply gives the
// wall time of its last row only.
async function rowTimes(base, count) {
  const rows = [];
  for (let k = 0; k < count; k += 1) {
    const reply = await getJson(`${base}rows?from=${k}&max=1`);
    if (reply.rows.length !== 1) throw new Error(`row ${k}: ${JSON.stringify(reply)}`);
    rows.push([reply.rows[0][0], reply.lastWall]);
  }
  return rows;
}

function lateness(rows) {
  const offsets = rows.map(([elapsed, wall]) => wall - elapsed);
  const least = Math.min(...offsets);
  const late = offsets.map((offset) => (offset - least) * 1000);
  const sorted = [...late].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))].toFixed(3);
  return `lateness_median_ms=${at(0.5)} lateness_p99_ms=${at(0.99)} lateness_max_ms=${at(1)} ` +
    `lateness_last_ms=${late[late.length - 1].toFixed(3)}`;
}

async function openPage(address, picture) {
  const root = path.resolve(import.meta.dirname, '..');
  const { chromium } = await import(pathToFileURL(path.join(root, 'web/node_modules/playwright-core/index.mjs')));
  const browser = await chromium.launch({
    executablePath: process.env.ORPHY_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const page = await browser.newPage({ viewport: { width: 1280, height: 740 } });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(address);
  // Open and settled before the start, as a user's page is when Start is pressed.
  await page.waitForFunction(() => document.getElementById('message')?.textContent.startsWith('Ready'), null,
    { timeout: 60000 });
  return {
    // The points the page's live chart holds, and its problems.
    async finish() {
      const frame = page.frame({ url: /\/live\/$/ });
      const points = frame ? await frame.evaluate(() => window.orphyView?.chart?.data[0]?.length ?? 0) : 0;
      await page.screenshot({ path: picture, fullPage: true });
      await browser.close();
      return `page_points=${points} page_errors=${problems.length}`;
    },
  };
}

async function lab(port, interval, seconds, picture) {
  const page = picture ? await openPage(url, picture) : null;
  const { secret } = await getJson(`${url}api/state`);
  requests += 1;  // the start
  const started = await fetch(`${url}api/start`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Orphy-Secret': secret },
    body: JSON.stringify({ port, interval, duration: `${seconds}s`, setup: { channels: [{ channel: 'A0' }] } }),
  });
  const reply = await started.json();
  if (!started.ok) throw new Error(`api/start: ${started.status} ${reply.error}`);

  let recording = null;
  let ended = false;
  const watchState = (async () => {
    const end = Date.now() + (Number(seconds) + 60) * 1000;
    while (!ended && Date.now() < end) {
      try {
        recording = (await getJson(`${url}api/state`)).lab.recordings.find((r) => r.id === reply.id);
        ended = recording !== undefined && !recording.running;
      } catch {
        failures += 1;
      }
      if (!ended) await sleep(STATE_MS);
    }
    ended = true;
  })();
  await followRows(`${url}live/`, () => ended);
  await watchState;
  if (!recording || recording.running) throw new Error('the recording did not end in time');
  if (recording.failure) throw new Error(`the recording failed: ${recording.failure}`);
  const rows = await rowTimes(`${url}live/`, recording.rows);
  const shown = page ? ` ${await page.finish()}` : '';
  console.log(`rows=${recording.rows} skipped=${recording.skipped} interval_s=${recording.interval} ` +
    `${lateness(rows)} requests=${requests} failures=${failures}${shown}`);
}

async function view() {
  let progress = null;
  let ended = false;
  const following = followRows(url, () => ended);
  while (!ended) {
    await sleep(STATE_MS);
    try {
      progress = (await getJson(`${url}rows?from=0&max=1`)).progress;
      ended = progress.ended;
    } catch {
      failures += 1;
    }
  }
  await following;
  const rows = await rowTimes(url, progress.rows);
  console.log(`rows=${progress.rows} skipped=${progress.skipped} ${lateness(rows)} requests=${requests} failures=${failures}`);
}

try {
  if (mode === 'lab') await lab(...rest);
  else if (mode === 'view') await view();
  else throw new Error('usage: lab_page.mjs lab URL PORT INTERVAL SECONDS [SCREENSHOT] | view URL');
} catch (error) {
  console.error(`lab_page.mjs: ${error.message}`);
  process.exit(1);
}
