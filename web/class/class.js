// The class page: one poll brings every station's state and the rows the
// page has not seen; each station gets a tile with its live chart, a click
// shows it large.
'use strict';

(function () {
  const POLL_MS = 250;            // a new point is drawn at most this long after it is served
  const RETRY_MS = 1000;          // while the program does not answer
  const MAX_POINTS = 40000;       // per station; beyond, older points are thinned (thin.js)
  const KEEP_NEWEST = 10000;
  const THIN_BUCKET = 12;
  const LATENCIES_KEPT = 5000;
  const COLORS = ['#1565c0', '#c62828', '#2e7d32', '#ef6c00', '#6a1b9a', '#00838f', '#ad1457', '#4e342e'];

  const el = (id) => document.getElementById(id);
  const state = {
    stations: [],      // by the server's index
    large: null,       // the station shown large
    largeChart: null,
    lost: false,
    polls: 0,
    latencies: [],     // seconds from a row's sample (its wall time) to its arrival here
  };
  window.orphyClass = state;  // for the browser tests and the bench

  function setLink(kind, text) {
    el('link').dataset.state = kind;
    el('link').textContent = text;
    state.lost = kind === 'lost';
  }

  function label(channel) {
    return channel.unit ? `${channel.name} (${channel.unit})` : channel.name;
  }

  function formatValue(channel, value) {
    if (value === null || value === undefined) return '—';
    return channel.unit === 'V' ? value.toFixed(3) : String(value);
  }

  function stateText(info) {
    return { recording: 'recording', finished: 'finished', offline: 'offline', waiting: 'waiting' }[info.state] ?? info.state;
  }

  function chartOptions(station, width, height, small) {
    const hasVolts = station.columns.some((c) => c.unit === 'V');
    const hasOther = station.columns.some((c) => c.unit !== 'V');
    const axes = [{ label: small ? undefined : 'elapsed (s)', size: small ? 30 : 50 }];
    if (hasVolts) axes.push({ scale: 'V', label: small ? undefined : 'volts (V)', size: small ? 40 : 60 });
    if (hasOther) axes.push({ scale: 'n', side: hasVolts ? 1 : 3, grid: { show: !hasVolts }, size: small ? 36 : 50 });
    return {
      width,
      height,
      legend: { show: !small },
      scales: { x: { time: false } },
      axes,
      cursor: small ? { show: false } : { drag: { x: true, y: false } },
      series: [
        { label: 'elapsed (s)' },
        ...station.columns.map((channel, i) => ({
          label: label(channel),
          scale: channel.unit === 'V' ? 'V' : 'n',
          stroke: COLORS[i % COLORS.length],
          width: small ? 1.5 : 2,
          spanGaps: false,
          value: (u, v) => formatValue(channel, v),
        })),
      ],
    };
  }

  function tileWidth(tile) {
    return Math.max(260, tile.clientWidth - 20);
  }

  function makeTile(station) {
    const tile = document.createElement('section');
    tile.className = 'tile';
    tile.dataset.station = station.name;
    const head = document.createElement('div');
    head.className = 'tile-head';
    const name = document.createElement('span');
    name.className = 'tile-name';
    name.textContent = station.name;
    const badge = document.createElement('span');
    badge.className = 'state';
    const missing = document.createElement('span');
    missing.className = 'missing';
    const download = document.createElement('a');
    download.className = 'download';
    download.textContent = 'file';
    download.addEventListener('click', (event) => event.stopPropagation());
    head.append(name, badge, missing, download);
    const values = document.createElement('div');
    values.className = 'tile-values';
    const chart = document.createElement('div');
    chart.className = 'tile-chart';
    tile.append(head, values, chart);
    tile.addEventListener('click', () => openLarge(station));
    // In name order, as the benches are numbered.
    const after = [...el('tiles').children].find((other) => other.dataset.station > station.name);
    el('tiles').insertBefore(tile, after ?? null);
    station.parts = { tile, badge, missing, download, values, chart };
  }

  function resetData(station, info) {
    station.session = info.session;
    station.columns = info.columns;
    station.cursor = 0;
    station.data = [[], ...info.columns.map(() => [])];
    if (station.chart) station.chart.destroy();
    station.chart = null;
    if (info.columns.length > 0) {
      station.chart = new uPlot(chartOptions(station, tileWidth(station.parts.tile), 150, true), station.data,
        station.parts.chart);
    }
  }

  // Rows come in arrival order: a gap's rows arrive after later ones.
  function addRows(station, rows) {
    const [x, ...series] = station.data;
    const now = Date.now() / 1000;
    for (const row of rows) {
      const elapsed = row[1];
      let at = x.length;
      if (at > 0 && x[at - 1] > elapsed) {
        let low = 0;
        let high = x.length;
        while (low < high) {
          const mid = (low + high) >> 1;
          if (x[mid] < elapsed) low = mid + 1; else high = mid;
        }
        at = low;
      }
      x.splice(at, 0, elapsed);
      series.forEach((values, c) => values.splice(at, 0, row[3 + c]));
      state.latencies.push(now - row[2]);
    }
    if (state.latencies.length > LATENCIES_KEPT) state.latencies.splice(0, state.latencies.length - LATENCIES_KEPT);
    if (x.length > MAX_POINTS) station.data = window.orphyThin.thinOlder(station.data, KEEP_NEWEST, THIN_BUCKET);
  }

  function showStation(station, info) {
    const p = station.parts;
    p.tile.dataset.state = info.state;
    p.badge.dataset.state = info.state;
    p.badge.textContent = stateText(info);
    p.missing.textContent = info.missing > 0 ? `rows missing ${info.missing}` : '';
    p.download.hidden = !info.file;
    if (info.file) {
      p.download.href = `files/${encodeURIComponent(info.file)}`;
      p.download.setAttribute('download', info.file);
    }
    p.values.replaceChildren(...info.columns.map((channel, c) => {
      const span = document.createElement('span');
      const value = info.latest ? info.latest.values[c] : null;
      span.className = value === null ? 'v gone' : 'v';
      span.textContent = `${channel.name} ${formatValue(channel, value)}${channel.unit ? ' ' + channel.unit : ''}`;
      return span;
    }));
    station.info = info;
  }

  function showLarge() {
    const station = state.large;
    if (!station) return;
    const info = station.info;
    el('large-name').textContent = station.name;
    el('large-state').dataset.state = info.state;
    el('large-state').textContent = stateText(info) + (info.missing > 0 ? ` · rows missing ${info.missing}` : '');
    const download = el('large-download');
    download.hidden = !info.file;
    // Touched only when it changes: the view is redrawn on every poll.
    if (info.file && download.getAttribute('download') !== info.file) {
      download.href = `files/${encodeURIComponent(info.file)}`;
      download.setAttribute('download', info.file);
    }
    el('large-latest').replaceChildren(...info.columns.map((channel, c) => {
      const card = document.createElement('div');
      card.className = 'channel';
      card.style.setProperty('--c', COLORS[c % COLORS.length]);
      const name = document.createElement('div');
      name.className = 'name';
      name.textContent = label(channel);
      const value = document.createElement('div');
      value.className = 'value';
      value.textContent = formatValue(channel, info.latest ? info.latest.values[c] : null);
      card.append(name, value);
      return card;
    }));
    if (!state.largeChart || state.largeChart.session !== station.session) {
      if (state.largeChart) state.largeChart.destroy();
      el('large-chart').replaceChildren();
      state.largeChart = station.columns.length === 0 ? null
        : new uPlot(chartOptions(station, Math.min(1160, window.innerWidth * 0.92), 440, false), station.data,
          el('large-chart'));
      if (state.largeChart) state.largeChart.session = station.session;
    } else {
      state.largeChart.setData(station.data);
    }
  }

  function openLarge(station) {
    state.large = station;
    if (state.largeChart) state.largeChart.destroy();
    state.largeChart = null;
    el('large').hidden = false;
    showLarge();
  }

  function closeLarge() {
    state.large = null;
    el('large').hidden = true;
    if (state.largeChart) state.largeChart.destroy();
    state.largeChart = null;
  }

  async function poll() {
    let wait = POLL_MS;
    try {
      const after = state.stations.map((s) => s.cursor).join(',');
      const response = await fetch(`update?after=${after}`, { cache: 'no-store' });
      if (!response.ok) throw new Error(`update: ${response.status}`);
      const reply = await response.json();
      setLink(reply.connected ? 'live' : 'lost', reply.connected ? 'broker connected'
        : `broker not reachable${reply.problem ? ': ' + reply.problem : ''}, retrying…`);
      for (const info of reply.stations) {
        let station = state.stations[info.i];
        if (!station) {
          station = { name: info.name, session: undefined, cursor: 0, data: [[]], columns: [], chart: null };
          state.stations[info.i] = station;
          makeTile(station);
        }
        if (station.session !== info.session) resetData(station, info);
        // Rows asked from an older session start from its first arrival.
        if (info.from === station.cursor) {
          addRows(station, info.rows);
          station.cursor += info.rows.length;
          if (info.more) wait = 0;
        } else {
          resetData(station, info);
          wait = 0;
        }
        showStation(station, info);
        if (station.chart) station.chart.setData(station.data);
      }
      el('empty').hidden = state.stations.length > 0;
      el('count').textContent = `${reply.stations.length} stations` + (reply.notShown ? ` (${reply.notShown} messages from stations beyond the limit)` : '');
      showLarge();
      state.polls += 1;
    } catch (error) {
      setLink('lost', 'orphy class does not answer, retrying…');
      wait = RETRY_MS;
    }
    setTimeout(poll, wait);
  }

  el('large-close').addEventListener('click', closeLarge);
  el('large').addEventListener('click', (event) => { if (event.target === el('large')) closeLarge(); });
  window.addEventListener('keydown', (event) => { if (event.key === 'Escape') closeLarge(); });
  window.addEventListener('resize', () => {
    for (const station of state.stations) {
      if (station && station.chart) station.chart.setSize({ width: tileWidth(station.parts.tile), height: 150 });
    }
  });
  poll();
})();
