// The live view's page: asks the program for the rows it has not seen yet,
// draws them with uPlot and shows the latest figures.
'use strict';

(function () {
  const POLL_MS = 200;            // a new point is drawn at most this long after it is served
  const RETRY_MS = 1000;          // while the program does not answer
  const MAX_POINTS = 200000;      // per channel; beyond, older points are thinned (thin.js)
  const KEEP_NEWEST = 50000;      // rows never thinned
  const THIN_BUCKET = 12;         // older rows per three kept
  const COLORS = ['#1565c0', '#c62828', '#2e7d32', '#ef6c00', '#6a1b9a', '#00838f', '#ad1457', '#4e342e'];

  const el = (id) => document.getElementById(id);
  const state = {
    session: null,
    channels: [],
    next: 0,           // first row the page has not got yet
    data: null,        // [x[], series0[], ...]
    chart: null,
    following: true,   // the chart shows the whole recording as it grows
    lost: false,
    ended: false,
    latencies: [],     // seconds from a row's sample to its arrival here (the last 100)
  };
  window.orphyView = state;  // for the browser tests

  function setLink(kind, text) {
    const link = el('link');
    link.dataset.state = kind;
    link.textContent = text;
    document.body.classList.toggle('lost', kind === 'lost');
    state.lost = kind === 'lost';
  }

  function formatElapsed(seconds) {
    const tenths = Math.floor(seconds * 10 + 1e-6);
    const h = Math.floor(tenths / 36000);
    const m = Math.floor(tenths / 600) % 60;
    const s = Math.floor(tenths / 10) % 60;
    return `${h}:${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}.${tenths % 10}`;
  }

  function formatValue(channel, value) {
    if (value === null || value === undefined) return '—';
    // Counts and bits are whole; volts and calibrated units get three decimals.
    return channel.unit === '' ? String(value) : value.toFixed(3);
  }

  function label(channel) {
    return channel.unit ? `${channel.name} (${channel.unit})` : channel.name;
  }

  function buildLatest() {
    const box = el('latest');
    box.replaceChildren();
    state.channels.forEach((channel, i) => {
      const card = document.createElement('div');
      card.className = 'channel';
      card.style.setProperty('--c', COLORS[i % COLORS.length]);
      const name = document.createElement('div');
      name.className = 'name';
      name.textContent = channel.name;
      const value = document.createElement('span');
      value.className = 'value';
      value.id = `latest-${channel.name}`;
      value.textContent = '—';
      const unit = document.createElement('span');
      unit.className = 'unit';
      unit.textContent = channel.unit;
      card.append(name, value, unit);
      box.append(card);
    });
  }

  function chartWidth() {
    return Math.max(320, document.documentElement.clientWidth - 48);
  }

  // Wheel zooms the time axis around the pointer; Shift+drag pans it.
  function zoomAndPan(u) {
    const over = u.over;
    over.addEventListener('wheel', (event) => {
      event.preventDefault();
      const { min, max } = u.scales.x;
      if (min === null || max === null) return;
      const at = u.posToVal(event.offsetX, 'x');
      const factor = event.deltaY < 0 ? 0.8 : 1.25;
      state.following = false;
      u.setScale('x', { min: at - (at - min) * factor, max: at + (max - at) * factor });
    }, { passive: false });
    over.addEventListener('mousedown', (event) => {
      if (!event.shiftKey) return;
      event.stopPropagation();
      event.preventDefault();
      const startX = event.clientX;
      const { min, max } = u.scales.x;
      const perPixel = (max - min) / u.bbox.width * devicePixelRatio;
      state.following = false;
      const move = (e) => {
        const shift = (e.clientX - startX) * perPixel;
        u.setScale('x', { min: min - shift, max: max - shift });
      };
      const up = () => {
        window.removeEventListener('mousemove', move);
        window.removeEventListener('mouseup', up);
      };
      window.addEventListener('mousemove', move);
      window.addEventListener('mouseup', up);
    }, true);
    over.addEventListener('dblclick', () => {
      state.following = true;
      u.setData(state.data, true);
    });
  }

  function buildChart() {
    if (state.chart) state.chart.destroy();
    state.data = [[], ...state.channels.map(() => [])];
    const hasVolts = state.channels.some((c) => c.unit === 'V');
    const hasOther = state.channels.some((c) => c.unit !== 'V');
    const axes = [{ label: 'elapsed (s)' }];
    if (hasVolts) axes.push({ scale: 'V', label: 'volts (V)' });
    const otherUnits = [...new Set(state.channels.filter((c) => c.unit !== 'V' && c.unit !== '').map((c) => c.unit))];
    const otherLabel = otherUnits.length ? otherUnits.join(', ') : 'count, state';
    if (hasOther) axes.push({ scale: 'n', label: otherLabel, side: hasVolts ? 1 : 3, grid: { show: !hasVolts } });
    const options = {
      width: chartWidth(),
      height: 420,
      scales: { x: { time: false } },
      axes,
      series: [
        { label: 'elapsed (s)', value: (u, v) => (v === null ? '—' : v.toFixed(2)) },
        ...state.channels.map((channel, i) => ({
          label: label(channel),
          scale: channel.unit === 'V' ? 'V' : 'n',
          stroke: COLORS[i % COLORS.length],
          width: 2,
          spanGaps: false,
          value: (u, v) => formatValue(channel, v),
        })),
      ],
      cursor: { drag: { x: true, y: false } },
      hooks: {
        setSelect: [(u) => { if (u.select.width > 0) state.following = false; }],
      },
      plugins: [{ hooks: { init: zoomAndPan } }],
    };
    state.chart = new uPlot(options, state.data, el('chart'));
  }

  function showProgress(progress) {
    el('elapsed').textContent = formatElapsed(progress.elapsed);
    el('samples').textContent = String(progress.rows);
    el('skipped').textContent = String(progress.skipped);
    const box = el('box');
    if (progress.rows === 0) {
      box.dataset.state = 'unknown';
      box.textContent = '—';
    } else {
      box.dataset.state = progress.answering ? 'yes' : 'no';
      box.textContent = progress.answering ? 'answers' : 'does not answer';
    }
    state.ended = progress.ended;
    // The program may keep serving an ended recording: its final state.
    if (progress.ended) setLink('ended', 'The recording has ended');
    else setLink('live', 'live');
    el('download').textContent = progress.ended ? 'Download the recording' : 'Download the recording so far';
  }

  function addRows(rows, lastWall) {
    if (rows.length === 0) return;
    for (const row of rows) {
      state.data[0].push(row[0]);
      for (let c = 0; c < state.channels.length; ++c) state.data[c + 1].push(row[c + 1]);
    }
    if (state.data[0].length > MAX_POINTS) {
      state.data = window.orphyThin.thinOlder(state.data, KEEP_NEWEST, THIN_BUCKET);
    }
    const last = rows[rows.length - 1];
    state.channels.forEach((channel, c) => {
      const value = el(`latest-${channel.name}`);
      value.textContent = formatValue(channel, last[c + 1]);
      value.classList.toggle('missing', last[c + 1] === null);
    });
    if (lastWall !== null) {
      state.latencies.push(Date.now() / 1000 - lastWall);
      if (state.latencies.length > 100) state.latencies.shift();
    }
    state.chart.setData(state.data, state.following);
  }

  async function getJson(path) {
    const response = await fetch(path, { cache: 'no-store' });
    if (!response.ok) throw new Error(`${path}: ${response.status}`);
    return response.json();
  }

  async function start() {
    const meta = await getJson('meta');
    if (!meta.channels) return false;  // the recording has not begun
    state.session = meta.session;
    state.channels = meta.channels;
    state.next = 0;
    state.following = true;
    const download = el('download');
    download.hidden = !meta.download;
    if (meta.download) {
      download.href = meta.download;
      download.setAttribute('download', meta.download);
    }
    buildLatest();
    buildChart();
    return true;
  }

  async function poll() {
    let wait = POLL_MS;
    try {
      if (state.session === null && !(await start())) {
        setTimeout(poll, POLL_MS);
        return;
      }
      const reply = await getJson(`rows?from=${state.next}`);
      if (reply.session !== state.session) {
        // Another run of the program on the same address: start anew.
        state.session = null;
        setTimeout(poll, 0);
        return;
      }
      addRows(reply.rows, reply.lastWall);
      state.next = reply.next;
      showProgress(reply.progress);
      if (reply.next < reply.progress.rows) wait = 0;  // more is waiting
    } catch (error) {
      setLink('lost', state.ended ? 'Connection lost: the recording has ended'
                                  : 'Connection lost: the program does not answer, retrying…');
      wait = RETRY_MS;
    }
    setTimeout(poll, wait);
  }

  window.addEventListener('resize', () => {
    if (state.chart) state.chart.setSize({ width: chartWidth(), height: 420 });
  });
  poll();
})();
