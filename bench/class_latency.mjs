// Polls `orphy class` as its page does (update?after=..., every 250 ms) and
// measures, for every row, the time from its sample (the row's wall time)
// to its arrival here. Prints one line of key=value figures.
//
//   node bench/class_latency.mjs URL SECONDS
const [url, secondsText] = process.argv.slice(2);
const seconds = Number(secondsText);
const POLL_MS = 250;
const latencies = [];
const cursors = [];
const end = Date.now() + seconds * 1000;
let rows = 0;
let polls = 0;
let failures = 0;

while (Date.now() < end) {
  const started = Date.now();
  try {
    const response = await fetch(`${url}update?after=${cursors.join(',')}`);
    const reply = await response.json();
    const now = Date.now() / 1000;
    let more = false;
    for (const station of reply.stations) {
      if (station.from !== (cursors[station.i] ?? 0)) {
        cursors[station.i] = 0;
        continue;
      }
      // The first poll brings the rows from before the probe began: not a delay.
      if (polls > 0) for (const row of station.rows) latencies.push(now - row[2]);
      cursors[station.i] = (cursors[station.i] ?? 0) + station.rows.length;
      rows += station.rows.length;
      more ||= station.more;
    }
    polls += 1;
    if (more) continue;
  } catch {
    failures += 1;
  }
  await new Promise((resolve) => setTimeout(resolve, Math.max(0, POLL_MS - (Date.now() - started))));
}
latencies.sort((a, b) => a - b);
const at = (q) => (latencies.length ? (latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))] * 1000).toFixed(1) : 'none');
console.log(`rows=${rows} polls=${polls} failures=${failures} arrival_median_ms=${at(0.5)} arrival_p99_ms=${at(0.99)}`);
