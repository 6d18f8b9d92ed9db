// The lab page: sets up a recording, asks the program to run it and shows
// it. The program holds every recording; this page only asks and watches,
// so a reload or a second page shows the same state.
'use strict';

(function () {
  const STATE_MS = 1000;
  const ANALOG = ['A0', 'A1', 'A2', 'A3', 'A4', 'A5', 'A6', 'A7'];
  const BINARY = ['B0', 'B1', 'B2', 'B3', 'B4', 'B5'];
  const OUTPUTS = ['B0', 'B1', 'B2', 'B3', 'B4', 'B5'];

  const el = (id) => document.getElementById(id);
  const state = {
    secret: null,        // the program's, sent with every request that changes something
    recordings: [],
    features: {},        // what the program's recording engine supports
    bits: {},            // binary outputs as this page last set them
  };
  window.orphyLab = state;  // for the browser tests

  function say(text, kind = 'info') {
    const message = el('message');
    message.textContent = text;
    message.dataset.kind = kind;
  }

  function port() { return el('port').value.trim(); }

  async function getJson(path) {
    const response = await fetch(path, { cache: 'no-store' });
    const body = await response.json().catch(() => ({}));
    if (!response.ok) throw new Error(body.error || `${path}: ${response.status}`);
    return body;
  }

  async function post(action, body) {
    if (!state.secret) throw new Error('the program does not answer yet');
    const response = await fetch(`api/${action}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Orphy-Secret': state.secret },
      body: JSON.stringify(body),
    });
    const reply = await response.json().catch(() => ({}));
    if (!response.ok) throw new Error(reply.error || `${action}: ${response.status}`);
    return reply;
  }

  // Runs a click's request: its failure goes to the message line, never lost.
  function onClick(id, work) {
    el(id).addEventListener('click', async () => {
      try {
        await work();
      } catch (error) {
        say(error.message, 'error');
      }
    });
  }

  function input(attributes) {
    const node = document.createElement('input');
    Object.assign(node, attributes);
    return node;
  }

  function cell(...children) {
    const td = document.createElement('td');
    td.append(...children);
    return td;
  }

  function buildChannels() {
    const rows = el('channel-rows');
    for (const name of [...ANALOG, ...BINARY]) {
      const tr = document.createElement('tr');
      tr.dataset.channel = name;
      const tick = input({ type: 'checkbox', id: `ch-${name}` });
      tick.addEventListener('change', showShortest);
      const label = document.createElement('label');
      label.htmlFor = tick.id;
      label.textContent = name;
      const calibration = document.createElement('div');
      calibration.className = 'calibration';
      if (ANALOG.includes(name)) {
        for (const point of [1, 2]) {
          const volts = input({ id: `cal-${name}-v${point}`, size: 4, placeholder: 'V', className: 'engine' });
          const value = input({ id: `cal-${name}-x${point}`, size: 4, placeholder: 'value', className: 'engine' });
          const measure = document.createElement('button');
          measure.type = 'button';
          measure.className = 'quiet small';
          measure.id = `measure-${name}-${point}`;
          measure.textContent = 'measure now';
          measure.addEventListener('click', () => measureInto(name, volts));
          const group = document.createElement('span');
          group.className = 'point';
          group.append(volts, measure, ' → ', value);
          calibration.append(group);
        }
      }
      tr.append(cell(tick), cell(label),
        cell(input({ id: `name-${name}`, size: 7, placeholder: name, className: 'engine' })),
        cell(input({ id: `unit-${name}`, size: 4, placeholder: ANALOG.includes(name) ? 'V' : '', className: 'engine' })),
        cell(calibration));
      rows.append(tr);
    }
    const triggerChannel = el('trigger-channel');
    for (const name of ANALOG) triggerChannel.append(new Option(name, name));
  }

  function buildBits() {
    const bits = el('bits');
    for (const name of OUTPUTS) {
      const button = document.createElement('button');
      button.type = 'button';
      button.id = `bit-${name}`;
      button.className = 'bit';
      button.dataset.on = 'false';
      button.textContent = `${name} off`;
      button.addEventListener('click', async () => {
        const on = button.dataset.on !== 'true';
        try {
          await post('binary', { port: port(), output: name, on });
          button.dataset.on = String(on);
          button.textContent = `${name} ${on ? 'on' : 'off'}`;
          say(`${name} is ${on ? 'on' : 'off'}.`, 'ok');
        } catch (error) {
          say(error.message, 'error');
        }
      });
      bits.append(button);
    }
  }

  // The present volts of an input, as one reference point of its calibration.
  async function measureInto(name, field) {
    try {
      const reply = await post('measure', { port: port(), channel: name });
      field.value = reply.volts.toFixed(3);
      say(`${name} reads ${reply.volts.toFixed(3)} V now.`, 'ok');
    } catch (error) {
      say(error.message, 'error');
    }
  }

  function ticked() {
    return [...ANALOG, ...BINARY].filter((name) => el(`ch-${name}`).checked);
  }

  async function showShortest() {
    const names = ticked();
    if (names.length === 0) {
      el('shortest').textContent = '';
      return;
    }
    try {
      const reply = await getJson(`api/shortest?channels=${names.join(',')}`);
      el('shortest').textContent = `shortest for these channels: ${reply.seconds} s`;
    } catch (error) {
      el('shortest').textContent = error.message;
    }
  }

  // What the engine cannot do yet stays visible and disabled, with its note.
  function showFeatures() {
    const f = state.features;
    const calibrations = Boolean(f.calibrations);
    for (const node of document.querySelectorAll('.engine')) node.disabled = !calibrations;
    el('trigger').disabled = !f.trigger;
    el('actions').disabled = !f.actions;
    el('save-setup').disabled = !f.setup;
    el('load-setup').disabled = !f.setup;
    for (const note of document.querySelectorAll('.engine-note')) note.hidden = calibrations && f.trigger && f.setup;
  }

  function formatTime(wall) {
    return new Date(wall * 1000).toLocaleTimeString();
  }

  function link(href, text) {
    const a = document.createElement('a');
    a.href = href;
    a.textContent = text;
    a.setAttribute('download', href.split('/').pop());
    return a;
  }

  function showRecordings() {
    const body = el('recordings');
    body.replaceChildren();
    for (const r of [...state.recordings].reverse()) {
      const tr = document.createElement('tr');
      tr.id = `recording-${r.id}`;
      const base = `recordings/${r.id}/recording-${r.id}`;
      const files = document.createElement('span');
      files.className = 'files';
      files.append(link(`${base}.csv`, 'CSV'), link(`${base}-semicolon.csv`, 'CSV (;)'), link(`${base}.tsv`, 'TSV'),
        link(`${base}.svg`, 'plot'));
      const stateText = r.running ? 'recording' : (r.failure ? `ended: ${r.failure}` : 'ended');
      tr.append(cell(String(r.id)), cell(formatTime(r.started)), cell(r.channels.map((c) => c.name).join(', ')),
        cell(String(r.rows)), cell(stateText), cell(files));
      tr.dataset.running = String(r.running);
      body.append(tr);
    }
  }

  function runningHere() {
    return state.recordings.find((r) => r.running && r.port === port()) || null;
  }

  function showRun() {
    const running = runningHere();
    el('start').disabled = Boolean(running);
    el('stop').disabled = !running;
    for (const id of ['set-output', ...OUTPUTS.map((n) => `bit-${n}`)]) el(id).disabled = Boolean(running);
    el('outputs-note').textContent = running
      ? `Recording ${running.id} runs on this box: the outputs are set by hand once it has ended.`
      : 'Set when no recording runs on the box.';
    const last = state.recordings[state.recordings.length - 1];
    el('run-state').textContent = running
      ? `Recording ${running.id}: ${running.rows} samples`
      : (last ? `Recording ${last.id} has ended: ${last.rows} samples.` : 'No recording yet.');
  }

  async function refresh() {
    try {
      const reply = await getJson('api/state');
      const first = state.secret === null;
      state.secret = reply.secret;
      state.recordings = reply.lab.recordings;
      state.features = reply.lab.features || {};
      if (first) {
        showFeatures();
        const running = state.recordings.find((r) => r.running);
        if (running && !port()) el('port').value = running.port;
        say(running ? `Recording ${running.id} runs on ${running.port}.` : 'Ready: choose the box, tick channels, press Start.');
      }
      showRecordings();
      showRun();
    } catch (error) {
      say('The program does not answer: is `orphy lab` still running?', 'error');
    }
    setTimeout(refresh, STATE_MS);
  }

  onClick('find', async () => {
    say('Looking for a box…');
    const reply = await post('find', {});
    el('port').value = reply.port;
    say(`The box answers on ${reply.port}.`, 'ok');
    showRun();
  });

  onClick('list-ports', async () => {
    const reply = await getJson('api/ports');
    const list = el('port-list');
    list.replaceChildren(...reply.ports.map((p) => new Option(p.about, p.path)));
    say(reply.ports.length ? `${reply.ports.length} serial ports: pick one in the Port field.` : 'No serial port on this machine.');
  });

  onClick('start', async () => {
    const untilStopped = el('until-stopped').checked;
    const reply = await post('start', {
      port: port(),
      channels: ticked().map((name) => ({ channel: name })),
      interval: el('interval').value.trim(),
      duration: untilStopped ? '' : el('duration').value.trim(),
    });
    say(`Recording ${reply.id} started.`, 'ok');
    await refreshOnce();
  });

  onClick('stop', async () => {
    const running = runningHere();
    if (!running) return;
    await post('stop', { id: running.id });
    say(`Recording ${running.id} stopped.`, 'ok');
    await refreshOnce();
  });

  onClick('set-output', async () => {
    const volts = Number(el('output-volts').value.replace(',', '.'));
    const reply = await post('output', { port: port(), volts });
    say(`The analog output is set: level ${reply.level} of 255.`, 'ok');
  });

  el('until-stopped').addEventListener('change', () => { el('duration').disabled = el('until-stopped').checked; });
  el('port').addEventListener('input', showRun);

  async function refreshOnce() {
    const reply = await getJson('api/state');
    state.recordings = reply.lab.recordings;
    showRecordings();
    showRun();
  }

  buildChannels();
  buildBits();
  refresh();
})();
