// The live view page: shows the frames the server pushes (the scope screen as
// the scope command draws it, markers and labels included), sends the
// controls' changes, and draws the cursors over the plot area. No libraries.
'use strict';

const live = { frames: 0, lastSeq: 0, settings: null, version: 0, info: null, status: null, autoset: null,
  spectrum: null };
window.__live = live;  // read by the browser test

const $ = (id) => document.getElementById(id);
// The token of the address the server printed: the answer to the page's own
// request has set it as a cookie (HttpOnly), which carries it from here on.
// It leaves the address bar, so that it is neither shown nor kept in the
// history, and travels in no other address.
if (new URLSearchParams(location.search).has('token')) {
  history.replaceState(null, '', location.pathname + location.hash);
}

function showMessage(text) {
  $('message').textContent = text || '';
}

async function api(method, path, body) {
  const options = { method, headers: {} };
  if (body !== undefined) {
    options.headers['Content-Type'] = 'application/json';
    options.body = JSON.stringify(body);
  }
  const response = await fetch(path, options);
  let data = null;
  try { data = await response.json(); } catch (e) { data = null; }
  if (!response.ok) {
    const text = data && data.error ? data.error : response.status + ' ' + response.statusText;
    showMessage(text);
    throw new Error(text);
  }
  showMessage('');
  return data;
}

// ---- Labels ---------------------------------------------------------------

function engineering(value, unit) {
  if (!isFinite(value)) return '—';
  const prefixes = [[1e-9, 'n'], [1e-6, 'µ'], [1e-3, 'm'], [1, ''], [1e3, 'k'], [1e6, 'M']];
  const abs = Math.abs(value);
  let chosen = prefixes[0];
  for (const p of prefixes) if (abs >= p[0] * 0.9999) chosen = p;
  if (abs === 0) chosen = [1, ''];
  const scaled = value / chosen[0];
  const digits = Math.abs(scaled) >= 100 ? 0 : Math.abs(scaled) >= 10 ? 1 : 2;
  let text = scaled.toFixed(digits);
  if (text.includes('.')) text = text.replace(/\.?0+$/, '');
  return text + ' ' + chosen[1] + unit;
}

// A number as an input box shows it: SI prefix, up to six significant
// digits, so that the value sent back unedited is the value held.
function siText(value, unit) {
  if (!isFinite(value)) return '';
  const prefixes = [[1e-9, 'n'], [1e-6, 'µ'], [1e-3, 'm'], [1, ''], [1e3, 'k'], [1e6, 'M'], [1e9, 'G']];
  const abs = Math.abs(value);
  let chosen = [1, ''];
  if (abs !== 0) for (const p of prefixes) if (abs >= p[0]) chosen = p;
  if (abs !== 0 && abs < 1e-9) chosen = prefixes[0];
  const text = String(Number((value / chosen[0]).toPrecision(6)));
  return text + ' ' + chosen[1] + unit;
}

// Reads what siText writes and what a user types: "50 MHz", "50M", "5e7",
// "2.5 k"; the unit is optional. NaN for anything else (an empty box too).
function parseSi(text, unit) {
  let t = String(text).trim();
  if (unit && t.endsWith(unit)) t = t.slice(0, -unit.length).trim();
  const factors = { n: 1e-9, u: 1e-6, 'µ': 1e-6, m: 1e-3, k: 1e3, K: 1e3, M: 1e6, G: 1e9 };
  let factor = 1;
  const last = t.slice(-1);
  if (last in factors) { factor = factors[last]; t = t.slice(0, -1).trim(); }
  if (!/^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(t)) return NaN;
  return Number(t) * factor;
}

// ---- Controls --------------------------------------------------------------

function getPath(object, path) {
  return path.split('.').reduce((o, k) => (o === undefined ? undefined : o[k]), object);
}

function changeFor(path, value) {
  const change = {};
  const keys = path.split('.');
  let o = change;
  keys.slice(0, -1).forEach((k) => { o = o[k] = {}; });
  o[keys[keys.length - 1]] = value;
  return change;
}

async function send(change) {
  try {
    const data = await api('POST', '/api/settings', change);
    applySettings(data.settings, data.version);
  } catch (e) {
    // The refused change leaves the controls as the server has them.
    applySettings(live.settings, live.version);
  }
}

function buildChannelControls() {
  const channels = $('channels');
  channels.replaceWith(...[1, 2].map((n) => {
    const f = document.createElement('fieldset');
    f.className = 'ch' + n;
    f.id = 'ch' + n;
    f.innerHTML = `<legend>CH${n}</legend>
      <label>On <input type="checkbox" id="ch${n}-enabled" data-key="channels.ch${n}.enabled" data-type="bool"></label>
      <label>Volts/div <select id="ch${n}-voltDiv" data-key="channels.ch${n}.voltDiv" data-type="int"></select></label>
      <label>Coupling <select id="ch${n}-coupling" data-key="channels.ch${n}.coupling">
        <option value="dc">DC</option><option value="ac">AC</option><option value="gnd">GND</option></select></label>
      <label>Position div <input type="number" id="ch${n}-position" data-key="channels.ch${n}.position" data-type="number" step="0.25" min="-4" max="4"></label>`;
    return f;
  }));
  const signals = $('signals');
  signals.innerHTML = '<legend>Simulated signals</legend>' + [1, 2].map((n) => `
      <div class="ch${n}">CH${n}</div>
      <label>Waveform <select id="sig${n}-waveform" data-key="signals.ch${n}.waveform">
        ${['sine', 'square', 'triangle', 'sawtooth', 'pulse', 'dc', 'noise', 'off'].map((w) => `<option value="${w}">${w}</option>`).join('')}</select></label>
      <label>Frequency <input type="text" id="sig${n}-frequency" data-key="signals.ch${n}.frequency" data-type="si" data-unit="Hz" min="0.001" max="1e8" inputmode="decimal"></label>
      <label>Amplitude Vpp <input type="number" id="sig${n}-amplitude" data-key="signals.ch${n}.amplitude" data-type="number" min="0" max="100" step="0.1"></label>
      <label>Offset V <input type="number" id="sig${n}-offset" data-key="signals.ch${n}.offset" data-type="number" min="-50" max="50" step="0.1"></label>
      <label>Phase deg <input type="number" id="sig${n}-phase" data-key="signals.ch${n}.phase" data-type="number" min="-360" max="360" step="15"></label>
      <label>Duty % <input type="number" id="sig${n}-dutyPercent" data-key="signals.ch${n}.dutyPercent" data-type="number" min="1" max="99" step="5"></label>
      <label>Noise Vrms <input type="number" id="sig${n}-noise" data-key="signals.ch${n}.noise" data-type="number" min="0" max="10" step="0.01"></label>`).join('');
}

function fillSelects(info) {
  $('timeDiv').innerHTML = info.secondsPerDiv.map((s, i) => `<option value="${i}">${engineering(s, 's')}</option>`).join('');
  for (const n of [1, 2]) {
    $(`ch${n}-voltDiv`).innerHTML = info.voltsPerDiv.map((v, i) => `<option value="${i}">${engineering(v, 'V')}</option>`).join('');
  }
}

// A number field's value checked as the server checks it (a number within
// the field's bounds, an integer where one is needed): { value } or { error }.
// An empty or unreadable field is an error, never 0.
function readNumber(element, name) {
  const type = element.dataset.type;
  const low = element.getAttribute('min'), high = element.getAttribute('max');
  const range = (type === 'int' ? ' must be an integer' : ' must be a number') +
    (low !== null && high !== null ? ` ${low}..${high}` : low !== null ? ` of at least ${low}` : '');
  const text = element.value.trim();
  if (text === '' || (element.validity && element.validity.badInput)) return { error: name + range + ', not empty' };
  const value = type === 'si' ? parseSi(text, element.dataset.unit) : Number(text);
  if (!isFinite(value) || (type === 'int' && !Number.isInteger(value)) ||
      (low !== null && value < Number(low)) || (high !== null && value > Number(high))) {
    return { error: name + range + ', not ' + text };
  }
  return { value };
}

// Shows a field's value as the server holds it (also when the field has focus).
function showValue(element, value) {
  if (element.type === 'checkbox') element.checked = !!value;
  else if (element.dataset.type === 'si') element.value = siText(value, element.dataset.unit);
  else element.value = String(value);
}

function bindControls() {
  for (const element of document.querySelectorAll('[data-key]')) {
    element.addEventListener('change', () => {
      const type = element.dataset.type;
      let value = element.type === 'checkbox' ? element.checked : element.value;
      if (type === 'number' || type === 'si' || (type === 'int' && element.tagName === 'INPUT')) {
        const read = readNumber(element, element.dataset.key);
        if (read.error) {
          // Refused here as the server would refuse it; the field shows the held value.
          showMessage(read.error);
          showValue(element, getPath(live.settings, element.dataset.key));
          return;
        }
        value = read.value;
      } else if (type === 'int') {
        value = parseInt(value, 10);
      }
      send(changeFor(element.dataset.key, value));
    });
  }
  $('mode').addEventListener('change', () => send(displayChange($('mode').value)));
  $('run').addEventListener('click', () => command(live.status && live.status.state === 'running' ? 'stop' : 'run'));
  $('single').addEventListener('click', () => command('single'));
  $('measure-reset').addEventListener('click', () => api('POST', '/api/measurements/reset', {}).catch(() => {}));
  $('autoset').addEventListener('click', () => api('POST', '/api/autoset', {}).then((d) => {
    applySettings(d.settings, d.version);
    showAutoset(d.autoset, d.version);
  }).catch(() => {}));
  $('screenshot').addEventListener('click', screenshot);
  $('record').addEventListener('click', toggleRecording);
  bindRecordChoices();
  $('help-button').addEventListener('click', () => $('help').showModal());
  for (const id of ['cursors-on', 'cursor-channel', 'cursor-t1', 'cursor-t2', 'cursor-v1', 'cursor-v2']) {
    $(id).addEventListener('input', () => { saveCursors(); drawOverlay(); });
  }
  // A typed position beyond the screen is brought to its edge once typed; a
  // field left without a number goes back to the last position, with a message.
  for (const id of ['cursor-t1', 'cursor-t2', 'cursor-v1', 'cursor-v2']) {
    if (cursorDiv(id) !== null) cursorHeld[id] = cursorDiv(id);
    $(id).addEventListener('change', () => { holdCursor(id); saveCursors(); drawOverlay(); });
  }
}

// The display choice: the scope's mode, or a spectrum view, which acquires as
// Y-T does. Each choice sends both, so that no pair is left that the server refuses.
function displayOf(settings) {
  return settings.spectrum && settings.spectrum.view !== 'off' ? settings.spectrum.view : settings.mode;
}

function displayChange(display) {
  const spectral = display === 'fft' || display === 'split';
  const change = { mode: spectral ? 'yt' : display, spectrum: { view: spectral ? display : 'off' } };
  // Roll needs a slow time base: pick the first one when the current is faster.
  if (display === 'roll' && live.settings.timeDiv < live.info.firstRollTimeDiv) {
    change.timeDiv = live.info.firstRollTimeDiv;
  }
  return change;
}

function applySettings(settings, version) {
  if (!settings) return;
  live.settings = settings;
  live.version = version;
  // The autoset's explanation holds for the settings it chose, not for later ones.
  if (live.autoset && version > live.autoset.version) showAutoset(null);
  for (const element of document.querySelectorAll('[data-key]')) {
    if (document.activeElement === element && element.tagName === 'INPUT' && element.type !== 'checkbox') continue;
    showValue(element, getPath(settings, element.dataset.key));
  }
  $('mode').value = displayOf(settings);
  updateLabels();
  drawOverlay();
}

async function command(action) {
  try { setStatus(await api('POST', '/api/run', { action })); } catch (e) { /* shown */ }
}

function screenshot() {
  const a = document.createElement('a');
  a.href = '/api/screenshot.png';
  a.download = 'scope.png';
  document.body.appendChild(a);
  a.click();
  a.remove();
}

// ---- Status and labels -------------------------------------------------------

function setStatus(status) {
  live.status = status;
  const run = $('run-state');
  run.textContent = status.state === 'running' ? 'Run' : status.state === 'single' ? 'Single' : 'Stop';
  run.className = 'badge ' + (status.state === 'stopped' ? 'stopped' : 'running');
  $('run').classList.toggle('on', status.state === 'running');
  const trig = $('trig-state');
  trig.textContent = status.waitingForTrigger ? 'Waiting' : 'Trig';
  trig.className = 'badge' + (status.waitingForTrigger ? ' waiting' : '');
}

function updateLabels() {
  const s = live.settings, info = live.info;
  if (!s || !info) return;
  for (const n of [1, 2]) {
    const c = s.channels['ch' + n];
    $(`ch${n}-label`).textContent = c.enabled ? `CH${n} ${engineering(info.voltsPerDiv[c.voltDiv], 'V')}/div ${c.coupling.toUpperCase()}` : `CH${n} off`;
  }
  const display = { yt: 'Y-T', xy: 'X-Y', roll: 'ROLL', fft: 'SPECTRUM', split: 'Y-T + SPECTRUM' }[displayOf(s)];
  $('time-label').textContent = `${engineering(info.secondsPerDiv[s.timeDiv], 's')}/div ${display}`;
  const t = s.trigger;
  $('trigger-label').textContent = `Trig ${t.source.toUpperCase()} ${t.slope === 'rising' ? '↑' : '↓'} ${engineering(t.level, 'V')} ${t.sweep}`;
}

// ---- Overlay: cursors ---------------------------------------------------------

const cursorIds = ['cursors-on', 'cursor-channel', 'cursor-t1', 'cursor-t2', 'cursor-v1', 'cursor-v2'];

function saveCursors() {
  const saved = {};
  for (const id of cursorIds) saved[id] = $(id).type === 'checkbox' ? $(id).checked : $(id).value;
  localStorage.setItem('varnok.cursors', JSON.stringify(saved));
}

function loadCursors() {
  try {
    const saved = JSON.parse(localStorage.getItem('varnok.cursors') || '{}');
    for (const id of cursorIds) {
      if (!(id in saved)) continue;
      if ($(id).type === 'checkbox') $(id).checked = !!saved[id]; else $(id).value = saved[id];
    }
  } catch (e) { /* a damaged entry is ignored */ }
}

// A cursor's position in divisions, kept on the screen: 0..10 from the left
// edge (the centre ±5), ±4 from the centre line; null while its field holds
// no number (being typed, or emptied), which the readout then says.
function cursorDiv(id) {
  const element = $(id);
  const low = Number(element.min), high = Number(element.max);
  const text = element.value.trim();
  const value = Number(text);
  if (text === '' || !isFinite(value)) return null;
  return Math.min(high, Math.max(low, value));
}

// The last position each cursor field held, for a field left empty.
const cursorHeld = {};

function holdCursor(id) {
  const d = cursorDiv(id);
  if (d === null) {
    // Left without a number: the cursor stays where it was, and says so.
    const element = $(id);
    const held = id in cursorHeld ? cursorHeld[id] : Number(element.defaultValue);
    showMessage(`${element.closest('label').textContent.trim()} must be a number ${element.min}..${element.max};` +
                ` kept ${held}`);
    element.value = String(held);
  } else {
    $(id).value = String(d);
  }
  cursorHeld[id] = Number($(id).value);
}

let plot = null;  // [left, top, width, height] of the last frame's plot area

function drawOverlay() {
  const canvas = $('overlay');
  const ctx = canvas.getContext('2d');
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  const s = live.settings, info = live.info;
  const readout = $('cursor-readouts');
  readout.classList.remove('error');
  if (!$('cursors-on').checked) { readout.textContent = ''; return; }
  if (!plot || !s || !info) { readout.textContent = 'cursors: waiting for the first frame'; return; }
  // In the split view the cursors measure the Y-T traces above the spectrum;
  // in the spectrum view they read frequency and level.
  const spectrum = live.spectrum;
  const area = spectrum ? (spectrum.ytPlot || spectrum.plot) : plot;
  const [left, top, width, height] = area;
  const divX = width / 10, divY = height / 8;
  const centreY = top + height / 2;
  const ids = ['cursor-t1', 'cursor-t2', 'cursor-v1', 'cursor-v2'];
  const [t1, t2, v1, v2] = ids.map(cursorDiv);
  ctx.setLineDash([6, 3]);
  ctx.strokeStyle = '#ff66cc';
  for (const d of [t1, t2]) { if (d === null) continue; const x = left + d * divX + 0.5; ctx.beginPath(); ctx.moveTo(x, top); ctx.lineTo(x, top + height); ctx.stroke(); }
  for (const d of [v1, v2]) { if (d === null) continue; const y = centreY - d * divY + 0.5; ctx.beginPath(); ctx.moveTo(left, y); ctx.lineTo(left + width, y); ctx.stroke(); }
  ctx.setLineDash([]);
  // A field without a number: its readouts are "—" and the reason is shown.
  const empty = ids.filter((id, i) => [t1, t2, v1, v2][i] === null);
  const show = (value, unit) => (value === null || !isFinite(value) ? '—' : engineering(value, unit));
  const diff = (a, b, f) => (a === null || b === null ? null : f(b) - f(a));
  const at = (d, f) => (d === null ? null : f(d));
  let text;
  if (spectrum && !spectrum.ytPlot) {
    const axes = spectrum.axes;
    const hz = (d) => d / 10 * axes.spanHz;
    const level = (d) => axes.top - (4 - d) * axes.perDiv;
    const unit = spectrum.unitLabel;
    const lv = (d) => (d === null ? '—' : axes.scale === 'linear' ? engineering(level(d), 'V')
      : unit === 'V/√Hz' ? engineering(Math.pow(10, level(d) / 20), unit) : `${level(d).toFixed(1)} ${unit}`);
    const dl = v1 === null || v2 === null ? '—' : axes.scale === 'linear' ? engineering(level(v2) - level(v1), 'V')
      : `${(level(v2) - level(v1)).toFixed(1)} dB`;
    text = `f1 ${show(at(t1, hz), 'Hz')}   f2 ${show(at(t2, hz), 'Hz')}   Δf ${show(diff(t1, t2, hz), 'Hz')}\n` +
      `level1 ${lv(v1)}   level2 ${lv(v2)}   Δ ${dl}`;
  } else {
    const volts = (c, d) => (d - c.position) * info.voltsPerDiv[c.voltDiv];
    if (s.mode === 'xy') {
      // X-Y: CH1 across (its 0 V line at the centre, moved by its position),
      // CH2 up; both cursor pairs read volts.
      const x = s.channels.ch1, y = s.channels.ch2;
      const xv = (d) => volts(x, d - 5), yv = (d) => volts(y, d);
      text = `x1 ${show(at(t1, xv), 'V')}   x2 ${show(at(t2, xv), 'V')}   ΔX ${show(diff(t1, t2, xv), 'V')} (CH1)\n` +
        `y1 ${show(at(v1, yv), 'V')}   y2 ${show(at(v2, yv), 'V')}   ΔY ${show(diff(v1, v2, yv), 'V')} (CH2)`;
    } else {
      const ch = s.channels['ch' + (Number($('cursor-channel').value) + 1)];
      const spd = info.secondsPerDiv[s.timeDiv];
      const trigDiv = 10 * s.trigger.position / 100;
      const time = (d) => (d - trigDiv) * spd;
      const cv = (d) => volts(ch, d);
      const dt = diff(t1, t2, time);
      text = `t1 ${show(at(t1, time), 's')}   t2 ${show(at(t2, time), 's')}   Δt ${show(dt, 's')}   1/Δt ${show(dt === null ? null : 1 / Math.abs(dt), 'Hz')}\n` +
        `v1 ${show(at(v1, cv), 'V')}   v2 ${show(at(v2, cv), 'V')}   ΔV ${show(diff(v1, v2, cv), 'V')}`;
    }
  }
  if (empty.length) {
    text += '\n' + empty.map((id) => $(id).closest('label').textContent.trim()).join(', ') +
      ': no number; type a position (divisions on the screen)';
    readout.classList.add('error');
  }
  readout.textContent = text;
}

// ---- Keyboard -------------------------------------------------------------------

function step(path, delta, low, high) {
  const value = getPath(live.settings, path) + delta;
  if (value < low || value > high) return;
  send(changeFor(path, value));
}

document.addEventListener('keydown', (event) => {
  if (!live.settings || event.ctrlKey || event.metaKey || event.altKey) return;
  const tag = event.target.tagName;
  if ((tag === 'INPUT' && event.target.type !== 'checkbox') || tag === 'SELECT') return;
  const s = live.settings;
  const handled = {
    ' ': () => command(live.status && live.status.state === 'running' ? 'stop' : 'run'),
    's': () => command('single'),
    'a': () => $('autoset').click(),
    'ArrowLeft': () => step('timeDiv', 1, 0, 24),
    'ArrowRight': () => step('timeDiv', -1, 0, 24),
    'ArrowUp': () => step(event.shiftKey ? 'channels.ch2.voltDiv' : 'channels.ch1.voltDiv', 1, 0, 8),
    'ArrowDown': () => step(event.shiftKey ? 'channels.ch2.voltDiv' : 'channels.ch1.voltDiv', -1, 0, 8),
    '1': () => send(changeFor('channels.ch1.enabled', !s.channels.ch1.enabled)),
    '2': () => send(changeFor('channels.ch2.enabled', !s.channels.ch2.enabled)),
    't': () => send(changeFor('trigger.source', s.trigger.source === 'CH1' ? 'CH2' : 'CH1')),
    'e': () => send(changeFor('trigger.slope', s.trigger.slope === 'rising' ? 'falling' : 'rising')),
    '[': () => send(changeFor('trigger.level', Math.round((s.trigger.level - 0.1) * 100) / 100)),
    ']': () => send(changeFor('trigger.level', Math.round((s.trigger.level + 0.1) * 100) / 100)),
    'f': () => send(displayChange(displayOf(s) === 'fft' ? 'yt' : 'fft')),
    'c': () => { $('cursors-on').checked = !$('cursors-on').checked; saveCursors(); drawOverlay(); },
    'p': screenshot,
    'r': toggleRecording,
    '?': () => $('help').showModal(),
  }[event.key.length === 1 ? event.key.toLowerCase() : event.key];
  if (handled) { event.preventDefault(); handled(); }
});

// ---- Frames -------------------------------------------------------------------

let decoding = false;
let pending = null;
let rateCount = 0;

async function drawFrame(meta, png) {
  pending = { meta, png };
  if (decoding) return;  // only the newest waiting frame is drawn
  decoding = true;
  while (pending) {
    const next = pending;
    pending = null;
    let image;
    try { image = await createImageBitmap(next.png); } catch (e) { continue; }
    const canvas = $('screen');
    if (canvas.width !== next.meta.width || canvas.height !== next.meta.height) {
      for (const c of [canvas, $('overlay')]) { c.width = next.meta.width; c.height = next.meta.height; }
    }
    canvas.getContext('2d').drawImage(image, 0, 0);
    image.close();
    plot = next.meta.plot;
    live.spectrum = next.meta.spectrum || null;
    live.frames += 1;
    live.lastSeq = next.meta.seq;
    live.lastSettingsVersion = next.meta.settingsVersion;
    rateCount += 1;
    drawOverlay();
  }
  decoding = false;
}

// One WebSocket per page: JSON text messages (status, autoset, and each
// frame's description) and, after each frame's description, its PNG as a
// binary message.
const kReconnectMs = 1000;

function connect() {
  const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
  const socket = new WebSocket(scheme + location.host + '/api/socket');
  socket.binaryType = 'blob';
  let frameMeta = null;
  socket.onopen = () => showMessage('');
  socket.onmessage = (message) => {
    if (typeof message.data !== 'string') {
      if (frameMeta) drawFrame(frameMeta, message.data);
      frameMeta = null;
      return;
    }
    const data = JSON.parse(message.data);
    if (data.type === 'status') {
      setStatus(data);
      if (data.recording !== undefined) showRecording(data.recording);
      if (data.settings && data.settings.version !== live.version) applySettings(data.settings.settings, data.settings.version);
    } else if (data.type === 'autoset') {
      // An autoset, whichever page asked for it (or the last one, at connecting).
      if (data.settingsVersion < live.version) return;  // already superseded here
      if (data.settingsVersion > live.version) applySettings(data.settings, data.settingsVersion);
      showAutoset(data.autoset, data.settingsVersion);
    } else if (data.type === 'frame') {
      if (data.status) setStatus(data.status);
      if (data.measurements) showMeasurements(data.measurements);
      showSpectrum(data.spectrum || null);
      if (data.recording !== undefined) showRecording(data.recording);
      frameMeta = data;
    }
  };
  socket.onclose = () => {
    showMessage('connection lost; reconnecting…');
    setTimeout(connect, kReconnectMs);
  };
}

// The measurement panel: the values come with every frame. The quantities
// shown are the page's choice, kept across reloads; a value that is not valid
// shows its status: "—" with the reason when there is no number, the number
// marked "clipped" when it is a bound.
const kDefaultQuantities = ['vpp', 'freq', 'mean', 'rms', 'rise', 'duty'];
let pickedQuantities = (() => {
  try {
    const saved = JSON.parse(localStorage.getItem('varnok.quantities') || 'null');
    if (Array.isArray(saved)) return saved.filter((q) => typeof q === 'string');
  } catch (e) { /* defaults */ }
  return kDefaultQuantities.slice();
})();
let knownQuantities = [];

function buildQuantityPicker(names) {
  knownQuantities = names;
  const pick = $('measure-pick');
  pick.textContent = '';
  for (const name of names) {
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = pickedQuantities.includes(name);
    box.addEventListener('change', () => {
      pickedQuantities = knownQuantities.filter((q) => q === name ? box.checked : pickedQuantities.includes(q));
      localStorage.setItem('varnok.quantities', JSON.stringify(pickedQuantities));
    });
    label.append(box, ' ' + name);
    pick.append(label);
  }
}

function shownValue(m) {
  if (!m || typeof m !== 'object') return '—';
  if (m.status === 'ok') return engineering(m.value, m.unit || '');
  if (m.status === 'clipped') return (m.value === null ? '—' : engineering(m.value, m.unit || '')) + ' (clipped)';
  return '— (' + m.status + ')';
}

function statisticValue(value, unit) {
  return typeof value === 'number' ? engineering(value, unit || '') : '—';
}

// One row a quantity and channel: the frame's value, then the statistics
// over the frames since the last change or reset (mean, min, max, σ of the
// valid values; "—" where there are none, and in roll, which keeps none).
function showMeasurements(values) {
  const channels = ['ch1', 'ch2'].filter((c) => values[c]);
  if (!knownQuantities.length && channels.length) buildQuantityPicker(Object.keys(values[channels[0]]));
  const statistics = values.statistics || {};
  const body = document.createElement('tbody');
  const row = (cells, cls) => {
    const tr = document.createElement('tr');
    for (const c of cells) { const td = document.createElement('td'); td.textContent = c; tr.append(td); }
    if (cls) tr.className = cls;
    body.append(tr);
  };
  if (!channels.length) row(['no channel shown']);
  else row(['', '', 'value', 'mean', 'min', 'max', 'σ'], 'head');
  for (const q of pickedQuantities) {
    if (!channels.length || !(q in values[channels[0]])) continue;
    for (const c of channels) {
      const s = statistics[c] && statistics[c].quantities ? statistics[c].quantities[q] : null;
      const unit = s ? s.unit : (values[c][q] || {}).unit;
      row([q, c.toUpperCase(), shownValue(values[c][q])].concat(
        ['mean', 'min', 'max', 'stdDev'].map((k) => statisticValue(s ? s[k] : null, unit))));
    }
  }
  if (values.phase) {
    const phaseStatistics = values.phase.statistics || {};
    for (const [key, label] of [['delay', 'CH2−CH1 delay'], ['phase', 'CH2−CH1 phase']]) {
      const s = phaseStatistics[key] || null;
      row([label, '', shownValue(values.phase[key])].concat(
        ['mean', 'min', 'max', 'stdDev'].map((k) => statisticValue(s ? s[k] : null, s ? s.unit : ''))));
    }
  }
  // Roll: a channel whose points cannot hold the signal shows its envelope
  // (a band) and no value of the points.
  for (const c of channels) {
    if (values.roll && values.roll[c] && values.roll[c].aliased) {
      row([c.toUpperCase() + ': the signal is faster than the roll points; shown as its envelope'], 'alias-note');
    }
  }
  const frames = channels.map((c) => statistics[c] ? statistics[c].frames : null).find((n) => typeof n === 'number');
  $('measure-frames').textContent = typeof frames === 'number' ? 'over ' + frames + ' frames' : 'no statistics (roll)';
  // Of an earlier frame than the settings shown (waiting for a trigger): marked.
  if (values.stale) row(['stale: of an earlier frame'], 'stale-note');
  $('measure-table').classList.toggle('stale', !!values.stale);
  $('measure-table').replaceChildren(body);
}

// The spectrum's peak table and its dynamic figures in the measurement panel,
// from each frame; a figure without a number shows its status.
function spectrumLevel(value, spectrum) {
  if (spectrum.unit === 'vrms') return engineering(value, 'Vrms');
  if (spectrum.unit === 'v_per_rthz') return engineering(value, 'V/√Hz');
  return `${value.toFixed(1)} ${spectrum.unitLabel}`;
}

function figureText(f) {
  if (!f || f.value === null) return '— (' + (f ? f.status : 'none') + ')';
  const digits = f.unit === 'bits' ? 2 : 1;
  const text = f.unit === 'Hz' || f.unit === 'Vrms' ? engineering(f.value, f.unit) : `${f.value.toFixed(digits)} ${f.unit}`;
  return f.status === 'clipped' ? text + ' (clipped)' : text;
}

const kFigures = [['frequency', 'fundamental'], ['amplitude', 'amplitude'], ['thd', 'THD'],
  ['thd_percent', 'THD %'], ['snr', 'SNR'], ['sinad', 'SINAD'], ['sfdr', 'SFDR'], ['enob', 'ENOB']];
const kPeakRows = 5;

function showSpectrum(spectrum) {
  const peaks = document.createElement('tbody');
  const figures = document.createElement('tbody');
  const row = (body, cells, cls) => {
    const tr = document.createElement('tr');
    for (const c of cells) { const td = document.createElement('td'); td.textContent = c; tr.append(td); }
    if (cls) tr.className = cls;
    body.append(tr);
  };
  const channels = spectrum ? ['ch1', 'ch2'].filter((c) => spectrum[c]) : [];
  if (!spectrum) {
    row(peaks, ['spectrum off (Display: Spectrum or Y-T over spectrum)']);
  } else {
    // The lines on the screen, numbered as its markers: the largest within the span.
    row(peaks, ['#', 'frequency', 'level'], 'head');
    for (const c of channels) {
      const s = spectrum[c];
      row(peaks, [c.toUpperCase(), s.error || '', ''], c);
      if (s.error) continue;
      s.peaks.filter((p) => p.frequencyHz <= spectrum.axes.spanHz).slice(0, kPeakRows).forEach((p, i) =>
        row(peaks, [String(i + 1), engineering(p.frequencyHz, 'Hz'), spectrumLevel(p.level, spectrum)], c));
    }
    row(figures, ['spectrum'].concat(channels.map((c) => c.toUpperCase())), 'head');
    for (const [key, label] of kFigures) {
      row(figures, [label].concat(channels.map((c) => spectrum[c].figures ? figureText(spectrum[c].figures[key])
        : spectrum[c].error)));
    }
    if (spectrum.framesAveraged > 1) row(figures, ['frames averaged', String(spectrum.framesAveraged)]);
  }
  $('spectrum-peaks').replaceChildren(peaks);
  $('spectrum-figures').replaceChildren(figures);
}

// What the autoset chose and why, the same on every page; cleared once the
// settings change by other means.
function showAutoset(result, version) {
  live.autoset = result ? { result, version } : null;
  if (!result) { $('autoset-result').textContent = ''; return; }
  const lines = [];
  for (const c of ['ch1', 'ch2']) {
    const r = result.channels && result.channels[c];
    if (!r) continue;
    let line = `${c.toUpperCase()}: ${r.outcome}`;
    if (r.frequencyHz > 0) line += `, ${engineering(r.frequencyHz, 'Hz')}`;
    line += `, ${engineering(r.peakToPeakV, 'V')} pp, ${r.divisionsTall.toFixed(1)} div tall`;
    if (r.periodsOnScreen > 0) line += `, ${r.periodsOnScreen.toFixed(1)} periods`;
    lines.push(line);
  }
  lines.push(`trigger ${result.triggerSource.toUpperCase()} at ${engineering(result.triggerLevelV, 'V')}`);
  $('autoset-result').textContent = lines.join('\n');
}

// The record button: starts a recording with the chosen format and bounds,
// or stops the one running. Every page sees the recording's state.
let recordingActive = false;

function showRecording(state) {
  recordingActive = !!(state && state.active);
  $('record').textContent = recordingActive ? 'Stop recording' : 'Record';
  $('record').classList.toggle('active', recordingActive);
  if (!state) { $('record-state').textContent = ''; return; }
  // A roll recording is one stream of points, written in blocks of 500.
  const taken = state.mode === 'roll'
    ? `${state.points} roll points, ${state.written} blocks written`
    : `${state.written} frames written`;
  let text = `${state.file}\n${taken}, ${state.missed} missed, ${engineering(state.bytes, 'B')}`;
  if (!state.active) text += `\nstopped: ${state.stopReason}`;
  if (state.error) text += `\nERROR: ${state.error}`;
  $('record-state').textContent = text;
  $('record-state').classList.toggle('error', !!state.error);
}

// The record choices are the page's own, kept across reloads.
function bindRecordChoices() {
  const ids = ['record-format', 'record-seconds', 'record-mib'];
  let saved = {};
  try { saved = JSON.parse(localStorage.getItem('varnok.record') || '{}') || {}; } catch (e) { saved = {}; }
  for (const id of ids) {
    if (typeof saved[id] === 'string') $(id).value = saved[id];
    $(id).addEventListener('change', () => {
      const values = {};
      for (const k of ids) values[k] = $(k).value;
      localStorage.setItem('varnok.record', JSON.stringify(values));
    });
  }
}

function toggleRecording() {
  if (!recordingActive) {
    for (const [id, name] of [['record-seconds', 'Max s'], ['record-mib', 'Max MiB']]) {
      const read = readNumber($(id), name);
      if (read.error) { showMessage(read.error); return; }
    }
  }
  const request = recordingActive
    ? { action: 'stop' }
    : { action: 'start', format: $('record-format').value,
        maxSeconds: Number($('record-seconds').value),
        maxBytes: Math.round(Number($('record-mib').value) * 1048576) };
  api('POST', '/api/record', request).then((d) => showRecording(d.recording)).catch(() => {});
}

setInterval(() => { $('rate').textContent = rateCount + ' fps'; rateCount = 0; }, 1000);

async function start() {
  buildChannelControls();
  loadCursors();
  live.info = await api('GET', '/api/info');
  fillSelects(live.info);
  bindControls();
  const data = await api('GET', '/api/settings');
  applySettings(data.settings, data.version);
  setStatus(await api('GET', '/api/status'));
  showRecording((await api('GET', '/api/record')).recording);
  connect();
}

start();
