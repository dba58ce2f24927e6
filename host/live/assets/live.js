// The live view's page: frames, display controls and the camera's
// properties, all from the server's JSON API. The histogram, the marks on
// the image and the keys are in files of their own (index.html loads them
// first). Every URL is relative to the page, so the same page shows any
// camera of the server: the first one at /, camera N at /cameras/N/.
'use strict';

const FRAME_RETRY_MS = 500;
const STATUS_PERIOD_MS = 1000;
const RATE_WINDOW_MS = 2000;
const HISTOGRAM_PERIOD_MS = 250;  // the histogram follows the frames at most this often
const KEPT_TIMINGS = 600;         // frames whose timing the page keeps (liveState.timings)
const NOT_RUNNING = 'the camera is not running';

// Read by the browser test: what the page has shown so far.
const state = window.liveState = {
  serial: 0, framesShown: 0, pageFps: 0, bitDepth: 8, width: 0, height: 0,
  propertiesLoaded: false, lastError: '',
  // Per frame shown: the camera's own frame count (when the frame carries
  // it), when the server pulled it and when the page showed it (both ms on
  // the wall clock) and the JPEG's size, newest last.
  timings: [],
  // True while the page is not watched (a hidden tab of the page of all
  // cameras): it then asks for no frames, so its camera encodes nothing.
  // `resting`: paused, and no frame request is out any more.
  paused: false, resting: false,
};

const $ = (id) => document.getElementById(id);
const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function showError(text) {
  state.lastError = text;
  $('message').textContent = text;
}
function clearError() { showError(''); }

async function api(method, path, body) {
  // The token goes as the page's cookie (same origin), the viewer id as a header.
  const init = { method, cache: 'no-store', credentials: 'same-origin', headers: window.liveViewer.headers() };
  if (body !== undefined) {
    init.body = JSON.stringify(body);
    init.headers['Content-Type'] = 'application/json';
  }
  const response = await fetch(path, init);
  if (!response.ok) {
    let reason = response.statusText;
    try { reason = (await response.json()).error || reason; } catch (e) { /* not JSON */ }
    throw new Error(reason);
  }
  return response;
}

// ---- frames ---------------------------------------------------------------

const frameTimes = [];
function countFrame() {
  const now = performance.now();
  frameTimes.push(now);
  while (frameTimes.length && now - frameTimes[0] > RATE_WINDOW_MS) frameTimes.shift();
  const span = frameTimes[frameTimes.length - 1] - frameTimes[0];
  state.pageFps = frameTimes.length > 1 && span > 0 ? (frameTimes.length - 1) * 1000 / span : 0;
}

// Each request is for a frame newer than the last one received, of the part
// shown at the size shown, mapped for display by the server: the page takes
// frames as fast as it can show them, the server drops the rest. The next
// request goes out as soon as a frame's headers are in, so the server makes
// the next frame while the browser decodes this one; never more than one
// frame is on its way.
function requestFrame(after) {
  const query = [`after=${after}`, liveView.query(), displayQuery()].filter(Boolean);
  return fetch(`api/frame?${query.join('&')}`, { cache: 'no-store' });
}

// The page of all cameras pauses the ones it hides and resumes them when
// shown (window.livePause(true or false)).
let resumeFrames = null;
window.livePause = (paused) => {
  state.paused = paused;
  if (!paused && resumeFrames) resumeFrames();
};
function framesResumed() {
  return state.paused ? new Promise((resolve) => { resumeFrames = resolve; }) : null;
}

async function frameLoop() {
  let after = state.serial;
  let pending = requestFrame(after);
  for (;;) {
    try {
      const response = await pending;
      const resumed = framesResumed();
      if (resumed) {  // the frame in hand is dropped: a newer one follows
        state.resting = true;
        await resumed;
        state.resting = false;
        pending = requestFrame(after);
        continue;
      }
      if (response.status === 204) { pending = requestFrame(after); continue; }
      if (!response.ok) {
        await delay(FRAME_RETRY_MS);
        pending = requestFrame(after);
        continue;
      }
      after = Number(response.headers.get('X-Frame-Serial'));
      pending = requestFrame(after);
      const blob = await response.blob();
      showFrame(response.headers, await createImageBitmap(blob), blob.size);
    } catch (e) {
      await delay(FRAME_RETRY_MS);
      pending = requestFrame(after);
    }
  }
}

function showFrame(headers, bitmap, bytes) {
  const [x, y, width, height] = headers.get('X-View').split(',').map(Number);
  state.width = Number(headers.get('X-Frame-Width'));
  state.height = Number(headers.get('X-Frame-Height'));
  liveView.setImageSize(state.width, state.height);
  state.delivered = { serial: Number(headers.get('X-Frame-Serial')), width: bitmap.width, height: bitmap.height };
  liveView.show(bitmap, { x, y, width, height });
  state.serial = Number(headers.get('X-Frame-Serial'));
  state.framesShown += 1;
  const camera = headers.get('X-Camera-Frame');
  state.timings.push({
    camera: camera === null ? null : Number(camera),
    pulled: Number(headers.get('X-Frame-Pulled')),
    shown: performance.timeOrigin + performance.now(),
    bytes,
  });
  if (state.timings.length > KEPT_TIMINGS) state.timings.shift();
  countFrame();
  showAppliedLevels(headers.get('X-Display'));
  $('frame-size').textContent = `${state.width} × ${state.height}`;
  refreshHistogram();
}

// ---- histogram ------------------------------------------------------------

let histogramBusy = false;
let histogramAt = 0;
async function refreshHistogram() {
  if (histogramBusy || performance.now() - histogramAt < HISTOGRAM_PERIOD_MS) return;
  histogramBusy = true;
  histogramAt = performance.now();
  try {
    const histogram = await (await api('GET', 'api/histogram')).json();
    state.bitDepth = histogram.bitDepth;
    if (!displayTouched) $('display-max').value = fullScale();
    drawHistogram(histogram);
  } catch (e) { /* the next frame asks again */ }
  histogramBusy = false;
}

// ---- display controls (applied by the server at the camera's bit depth;
// the camera is not touched) ----

let displayTouched = false;  // the viewer set min, max or gamma
function fullScale() { return 2 ** state.bitDepth - 1; }

// The mapping the frame requests ask for; none while it is the identity.
function displayQuery() {
  if ($('auto-contrast').checked) return `auto=1&gamma=${gammaValue()}`;
  if (!displayTouched) return '';
  const low = Math.max(0, Math.floor(Number($('display-min').value) || 0));
  const high = Math.max(1, Math.floor(Number($('display-max').value) || fullScale()));
  return `min=${low}&max=${high}&gamma=${gammaValue()}`;
}

function gammaValue() {
  return Math.min(5, Math.max(0.1, Number($('display-gamma').value) || 1));
}

// Auto contrast's min and max, as the server found them, in the fields.
function showAppliedLevels(applied) {
  if (!applied || !$('auto-contrast').checked) return;
  const [low, high] = applied.split(',');
  $('display-min').value = low;
  $('display-max').value = high;
}

function resetDisplay() {
  displayTouched = false;
  $('auto-contrast').checked = false;
  $('display-min').value = 0;
  $('display-max').value = fullScale();
  $('display-gamma').value = 1;
}

// ---- properties -------------------------------------------------------------

const rows = new Map();  // property name -> {row, shape}

function shapeOf(p) {
  return JSON.stringify([p.kind, p.readOnly, p.allowed, p.limits]);
}

function makeControl(p) {
  if (p.readOnly) {
    const span = document.createElement('span');
    span.className = 'ro';
    return span;
  }
  let control;
  if (p.allowed.length) {
    control = document.createElement('select');
    for (const value of p.allowed) control.add(new Option(value, value));
  } else if (p.kind === 'Float' || p.kind === 'Integer') {
    control = document.createElement('input');
    control.type = 'number';
    control.step = p.kind === 'Integer' ? '1' : 'any';
    if (p.limits) { control.min = p.limits.lower; control.max = p.limits.upper; }
  } else {
    control = document.createElement('input');
    control.type = 'text';
  }
  control.addEventListener('change', () => writeProperty(p, control));
  return control;
}

function setControlValue(control, p) {
  const text = p.value === null ? `(${p.error})` : p.value;
  if (control.tagName === 'SPAN') control.textContent = text;
  else if (document.activeElement !== control) control.value = text;
}

function groupBody(name) {
  const id = `group-${name.replace(/[^A-Za-z]/g, '')}`;
  let body = document.getElementById(id);
  if (!body) {
    const details = document.createElement('details');
    details.open = true;
    details.innerHTML = `<summary></summary><div id="${id}"></div>`;
    details.querySelector('summary').textContent = name;
    $('groups').appendChild(details);
    body = document.getElementById(id);
  }
  return body;
}

function showProperty(p) {
  const known = rows.get(p.name);
  const shape = shapeOf(p);
  if (known && known.shape === shape) {
    setControlValue(known.control, p);
    known.row.title = p.limits ? `${p.limits.lower} … ${p.limits.upper}` : '';
    return;
  }
  const row = known ? known.row : document.createElement('div');
  row.className = 'row';
  row.dataset.property = p.name;
  row.replaceChildren();
  const label = document.createElement('label');
  label.textContent = p.name;
  const control = makeControl(p);
  control.dataset.name = p.name;
  row.append(label, control);
  if (!known) groupBody(p.group).appendChild(row);
  rows.set(p.name, { row, control, shape });
  setControlValue(control, p);
}

async function writeProperty(p, control) {
  const numeric = !p.allowed.length && (p.kind === 'Float' || p.kind === 'Integer');
  const value = numeric ? Number(control.value) : control.value;
  const row = rows.get(p.name).row;
  try {
    const response = await api('PUT', `api/properties/${encodeURIComponent(p.name)}`, value);
    row.classList.remove('failed');
    clearError();
    control.blur();
    showProperty(await response.json());
  } catch (e) {
    row.classList.add('failed');
    showError(`${p.name}: ${e.message}`);
    control.blur();
    try { showProperty(await (await api('GET', `api/properties/${encodeURIComponent(p.name)}`)).json()); } catch (x) { /* gone */ }
  }
}

function addRegionControls(groups) {
  if (!groups.includes('Geometry and format')) return;
  const row = document.createElement('div');
  row.className = 'row region';
  row.innerHTML = '<label>Region x, y, w, h</label><span>' +
    ['x', 'y', 'width', 'height'].map((k) => `<input id="region-${k}" type="number" min="0">`).join('') +
    '</span><button id="region-apply">Set</button><button id="region-clear">Full</button>';
  // The region the camera applies, and what it changed of the one asked.
  const applied = document.createElement('div');
  applied.className = 'row region-applied';
  applied.innerHTML = '<label>Applied</label><span class="ro" id="region-applied"></span>';
  const note = document.createElement('div');
  note.id = 'region-note';
  groupBody('Geometry and format').append(row, applied, note);
  const fields = () => Object.fromEntries(['x', 'y', 'width', 'height'].map(
    (k) => [k, Math.max(0, Math.floor(Number($(`region-${k}`).value) || 0))]));
  const change = async (method, body) => {
    try {
      const region = await (await api(method, 'api/region', body)).json();
      showRegion(region);
      note.textContent = region.note;
      clearError();
    } catch (e) { note.textContent = ''; showError(`Region: ${e.message}`); }
  };
  $('region-apply').onclick = () => change('PUT', fields());
  $('region-clear').onclick = () => change('DELETE');
}

function showRegion(region) {
  for (const k of ['x', 'y', 'width', 'height']) {
    const field = $(`region-${k}`);
    if (field && document.activeElement !== field) field.value = region[k];
  }
  const applied = $('region-applied');
  if (applied) applied.textContent = `${region.x},${region.y},${region.width},${region.height}`;
}

async function loadProperties() {
  const data = await (await api('GET', 'api/properties')).json();
  $('device').textContent = data.device;
  document.title = `${data.device} – live`;
  // In the listing's order, also the groups a change event (the
  // temperature, say) made before the listing came.
  for (const group of data.groups) $('groups').appendChild(groupBody(group).parentElement);
  for (const p of data.properties) showProperty(p);
  addRegionControls(data.groups);
  for (const details of $('groups').querySelectorAll('details')) {
    if (!details.querySelector('.row')) details.remove();
  }
  state.propertiesLoaded = true;
}

// In the page of all cameras the changes come through its one stream of
// every camera (a browser keeps only six connections to a server); alone,
// the page follows its camera's own stream.
function followEvents() {
  const shared = window.parent !== window && window.parent.liveCameraEvents;
  const events = (shared && shared(window)) || new EventSource('api/events');
  events.addEventListener('property', (event) => showProperty(JSON.parse(event.data)));
  window.liveViewer.follow(events);
}

// ---- status, snap, record ---------------------------------------------------

async function statusLoop() {
  for (;;) {
    try {
      const status = await (await api('GET', 'api/status')).json();
      $('camera-fps').textContent = status.cameraFps.toFixed(1);
      $('page-fps').textContent = state.pageFps.toFixed(1);
      if (!status.running) showError(NOT_RUNNING);
      else if (state.lastError === NOT_RUNNING) clearError();
      showRegion(status.region);
      $('record-progress').textContent = recordingText(status.recording);
    } catch (e) { /* server gone: keep trying */ }
    await delay(STATUS_PERIOD_MS);
  }
}

// The header's line on the current or last recording; frames it missed are
// named with the last reason, so a gap never goes unseen.
function recordingText(r) {
  if (!r.file) return '';
  const lost = r.lost ? `; ${r.lost} frames lost: ${r.gaps[r.gaps.length - 1].reason}` : '';
  if (r.active) return `${r.written} / ${r.frames} → ${r.file}${lost}`;
  return `${r.written} / ${r.frames} written to ${r.file}${r.error ? ' (' + r.error + ')' : ''}${lost}`;
}

async function snap() {
  try {
    const response = await api('POST', 'api/snap');
    const name = /filename="([^"]+)"/.exec(response.headers.get('Content-Disposition') || '');
    const link = document.createElement('a');
    link.href = URL.createObjectURL(await response.blob());
    link.download = name ? name[1] : 'snap.tiff';
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  } catch (e) { showError(`Snap: ${e.message}`); }
}

async function record() {
  try {
    await api('POST', 'api/record', { frames: Math.floor(Number($('record-count').value)) });
    clearError();
  } catch (e) { showError(`Record: ${e.message}`); }
}

// ---- start ------------------------------------------------------------------

function start() {
  for (const id of ['display-min', 'display-max', 'display-gamma']) {
    $(id).addEventListener('input', () => {
      displayTouched = true;
      $('auto-contrast').checked = false;
    });
  }
  $('auto-contrast').addEventListener('change', () => { displayTouched = true; });
  $('display-reset').onclick = resetDisplay;
  $('snap').onclick = snap;
  $('record').onclick = record;
  loadProperties().catch((e) => showError(`Properties: ${e.message}`));
  followEvents();
  frameLoop();
  statusLoop();
}

start();
