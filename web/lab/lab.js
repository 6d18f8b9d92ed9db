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
          const volts = input({ id: `cal-${name}-v${point}`, size: 4, placeholder: 'V', });
          const value = input({ id: `cal-${name}-x${point}`, size: 4, placeholder: 'value', });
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
        cell(input({ id: `name-${name}`, size: 7, placeholder: name, })),
        cell(input({ id: `unit-${name}`, size: 4, placeholder: ANALOG.includes(name) ? 'V' : '', })),
        cell(calibration));
      rows.append(tr);
    }
    const triggerChannel = el('trigger-channel');
    for (const name of [...ANALOG, ...BINARY]) triggerChannel.append(new Option(name, name));
  }

  // A number typed with a point or a comma; the text itself when it is no
  // number, so that the program's refusal names what was typed.
  function numberOf(text) {
    const trimmed = String(text).trim().replace(',', '.');
    return trimmed !== '' && Number.isFinite(Number(trimmed)) ? Number(trimmed) : String(text).trim();
  }

  const ACTION_TARGETS = [['output_volts', 'analog output (V)'], ['output_level', 'analog output (level)'],
    ...OUTPUTS.map((n) => [n, n])];

  function addActionRow(at = '', target = 'output_volts', value = '') {
    const rows = el('action-rows');
    const index = rows.children.length;
    const row = document.createElement('div');
    row.className = 'row action';
    const atField = input({ id: `action-at-${index}`, size: 5, value: at });
    const targetField = document.createElement('select');
    targetField.id = `action-target-${index}`;
    for (const [v, label] of ACTION_TARGETS) targetField.append(new Option(label, v));
    targetField.value = target;
    const valueField = input({ id: `action-value-${index}`, size: 5, value, placeholder: 'value, on, off' });
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.className = 'quiet small';
    remove.textContent = 'remove';
    remove.addEventListener('click', () => row.remove());
    row.append('at', atField, 's set', targetField, 'to', valueField, remove);
    rows.append(row);
  }

  // The page's controls as the engine's setup (the setup file's JSON); the
  // program reads it with the library, which says what it refuses.
  function setupFromControls() {
    const channels = ticked().map((name) => {
      const channel = { channel: name };
      const label = el(`name-${name}`).value.trim();
      const unit = el(`unit-${name}`).value.trim();
      if (label) channel.name = label;
      if (unit) channel.unit = unit;
      if (ANALOG.includes(name)) {
        const fields = ['v1', 'x1', 'v2', 'x2'].map((f) => el(`cal-${name}-${f}`).value.trim());
        if (fields.some((f) => f !== '')) {
          channel.points = [{ reading: numberOf(fields[0]), value: numberOf(fields[1]) },
            { reading: numberOf(fields[2]), value: numberOf(fields[3]) }];
        }
      }
      return channel;
    });
    const setup = { channels };
    if (el('keep-volts').checked) setup.keep_volts = true;
    if (el('use-trigger').checked) {
      setup.trigger = {
        channel: el('trigger-channel').value,
        edge: el('trigger-edge').value,
        level: numberOf(el('trigger-level').value),
        before: numberOf(el('trigger-before').value || '0'),
        timeout_seconds: numberOf(el('trigger-timeout').value),
      };
    }
    const actions = [];
    for (const row of el('action-rows').children) {
      const [at, target, value] = row.querySelectorAll('input, select');
      const action = { at_seconds: numberOf(at.value) };
      if (target.value.startsWith('B')) {
        action.binary_output = target.value;
        action.on = value.value.trim().toLowerCase() === 'on' ? true
          : value.value.trim().toLowerCase() === 'off' ? false : value.value.trim();
      } else {
        action[target.value] = numberOf(value.value);
      }
      actions.push(action);
    }
    if (actions.length) setup.actions = actions;
    return setup;
  }

  function clearControls() {
    for (const name of [...ANALOG, ...BINARY]) {
      el(`ch-${name}`).checked = false;
      el(`name-${name}`).value = '';
      el(`unit-${name}`).value = '';
      if (ANALOG.includes(name)) for (const f of ['v1', 'x1', 'v2', 'x2']) el(`cal-${name}-${f}`).value = '';
    }
    el('action-rows').replaceChildren();
    el('use-trigger').checked = false;
    el('keep-volts').checked = false;
  }

  // A setup file as the library read it, put into the controls.
  function showSetup(setup) {
    clearControls();
    for (const c of setup.channels) {
      el(`ch-${c.channel}`).checked = true;
      el(`name-${c.channel}`).value = c.name;
      el(`unit-${c.channel}`).value = c.unit;
      if (ANALOG.includes(c.channel) && c.points) {
        // The user's own points, as the file keeps them.
        c.points.forEach((point, i) => {
          el(`cal-${c.channel}-v${i + 1}`).value = String(point.reading);
          el(`cal-${c.channel}-x${i + 1}`).value = String(point.value);
        });
      } else if (ANALOG.includes(c.channel) && (c.scale !== 1 || c.offset !== 0)) {
        // A file that gives the line value = scale * volts + offset: two of its points.
        el(`cal-${c.channel}-v1`).value = '0';
        el(`cal-${c.channel}-x1`).value = String(c.offset);
        el(`cal-${c.channel}-v2`).value = '1';
        el(`cal-${c.channel}-x2`).value = String(c.scale + c.offset);
      }
    }
    el('keep-volts').checked = Boolean(setup.keep_volts);
    if (setup.interval) el('interval').value = String(setup.interval);
    el('until-stopped').checked = setup.until_stopped;
    el('duration').disabled = setup.until_stopped;
    if (setup.duration) el('duration').value = `${setup.duration}s`;
    if (setup.trigger) {
      el('use-trigger').checked = true;
      el('trigger-channel').value = setup.trigger.channel;
      el('trigger-edge').value = setup.trigger.edge;
      el('trigger-level').value = String(setup.trigger.level);
      el('trigger-before').value = String(setup.trigger.before);
      el('trigger-timeout').value = setup.trigger.timeout_seconds === null ? '' : String(setup.trigger.timeout_seconds);
    }
    for (const a of setup.actions) {
      const target = a.target === 'binary_output' ? a.output : a.target;
      const value = a.target === 'binary_output' ? (a.value ? 'on' : 'off') : String(a.value);
      addActionRow(String(a.at_seconds), target, value);
    }
    showShortest();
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
    // A figure timed for other channels no longer holds.
    el('measured-interval').textContent = '';
    el('use-measured').hidden = true;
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
      const waiting = r.running && r.trigger && r.rows === 0;
      const stateText = waiting ? 'waiting for the trigger'
        : r.running ? 'recording' : (r.failure ? `ended: ${r.failure}` : 'ended');
      const stateCell = cell(stateText);
      for (const note of r.notes) {
        const line = document.createElement('div');
        line.className = 'note';
        line.textContent = note;
        stateCell.append(line);
      }
      tr.append(cell(String(r.id)), cell(formatTime(r.started)),
        cell(r.channels.map((c) => (c.unit ? `${c.name} (${c.unit})` : c.name)).join(', ')),
        cell(String(r.rows)), stateCell, cell(files));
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
    for (const id of ['set-output', 'measure-interval', ...OUTPUTS.map((n) => `bit-${n}`)]) el(id).disabled = Boolean(running);
    el('outputs-note').textContent = running
      ? `Recording ${running.id} runs on this box: the outputs are set by hand once it has ended.`
      : 'Set when no recording runs on the box.';
    const last = state.recordings[state.recordings.length - 1];
    if (!running && last && last.failure) {
      el('run-state').textContent = `Recording ${last.id} has ended: ${last.failure}`;
      return;
    }
    el('run-state').textContent = running
      ? (running.trigger && running.rows === 0 ? `Recording ${running.id}: waiting for the trigger…`
        : `Recording ${running.id}: ${running.rows} samples`)
      : (last ? `Recording ${last.id} has ended: ${last.rows} samples.` : 'No recording yet.');
  }

  function showRecordingSetup(recording) {
    showSetup(recording.setup);
    el('interval').value = recording.intervalText;
    el('until-stopped').checked = recording.durationText === '';
    el('duration').disabled = recording.durationText === '';
    if (recording.durationText) el('duration').value = recording.durationText;
  }

  async function refresh() {
    try {
      const reply = await getJson('api/state');
      const first = state.secret === null;
      state.secret = reply.secret;
      state.recordings = reply.lab.recordings;
      if (first) {
        const running = state.recordings.find((r) => r.running);
        if (running && !port()) el('port').value = running.port;
        // A page opened later shows the setup of the session's last recording.
        const last = running || state.recordings[state.recordings.length - 1];
        if (last && last.setup && ticked().length === 0) showRecordingSetup(last);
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
      interval: el('interval').value.trim(),
      duration: untilStopped ? '' : el('duration').value.trim(),
      setup: setupFromControls(),
    });
    // Said once the page shows it running, so the message never comes while Start is still offered.
    await refreshOnce();
    say(`Recording ${reply.id} started.`, 'ok');
  });

  onClick('stop', async () => {
    const running = runningHere();
    if (!running) return;
    await post('stop', { id: running.id });
    await refreshOnce();
    say(`Recording ${running.id} stopped.`, 'ok');
  });

  onClick('set-output', async () => {
    const volts = Number(el('output-volts').value.replace(',', '.'));
    const reply = await post('output', { port: port(), volts });
    say(`The analog output is set: level ${reply.level} of 255.`, 'ok');
  });

  // The shortest interval timed on the box itself, as `orphy record --every
  // min` times it; the program checks the setup first and sends nothing when
  // it refuses it.
  onClick('measure-interval', async () => {
    el('measured-interval').textContent = '';
    el('use-measured').hidden = true;
    say('Timing 4 scans of the ticked channels on the box…');
    const reply = await post('measure-interval', {
      port: port(),
      duration: el('until-stopped').checked ? '' : el('duration').value.trim(),
      setup: setupFromControls(),
    });
    const seconds = String(reply.seconds);
    el('measured-interval').textContent = `measured on the box: ${seconds} s `
      + `(the slowest of 4 test scans took ${(reply.slowest * 1000).toFixed(1)} ms)`
      + (reply.room_for_actions ? ', raised to one scan plus room for an output action' : '');
    el('use-measured').textContent = `use ${seconds} s`;
    el('use-measured').dataset.seconds = seconds;
    el('use-measured').hidden = false;
    say(`The shortest interval this box keeps for ${ticked().join(', ')} is ${seconds} s.`, 'ok');
  });

  onClick('use-measured', async () => {
    el('interval').value = el('use-measured').dataset.seconds;
    say(`The interval is now ${el('interval').value} s.`, 'ok');
  });

  onClick('add-action', async () => addActionRow());

  onClick('save-setup', async () => {
    const reply = await post('check-setup', {
      setup: setupFromControls(),
      interval: el('interval').value.trim(),
      duration: el('until-stopped').checked ? '' : el('duration').value.trim(),
    });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([reply.text], { type: 'application/json' }));
    link.download = 'orphy-setup.json';
    document.body.append(link);
    link.click();
    link.remove();
    say('The setup is saved as orphy-setup.json (in your downloads).', 'ok');
  });

  el('load-setup').addEventListener('change', async (event) => {
    const file = event.target.files[0];
    if (!file) return;
    try {
      const setup = await post('read-setup', { text: await file.text() });
      showSetup(setup);
      say(`The setup of ${file.name} is loaded.`, 'ok');
    } catch (error) {
      say(`${file.name}: ${error.message}`, 'error');
    }
    event.target.value = '';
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
