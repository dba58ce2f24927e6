// The page of every camera the server shows: each camera's own page (its
// image, controls, histogram, region, snap and record) in a frame, side by
// side or one at a time in tabs. The cameras come from GET api/cameras; the
// layout and the tab shown are kept in the address ("#tabs", "#tabs=1"), so
// a reload or a shared link shows the same. A camera in a hidden tab is
// paused (window.livePause of its page): it asks for no frames, so nobody
// watching it costs its camera no encoding. The pages get their cameras'
// changes through this page's one event stream (GET api/cameras/events).
'use strict';

(() => {
  const SIDE = 'side';
  const TABS = 'tabs';
  const $ = (id) => document.getElementById(id);
  // Read by the browser test: the cameras listed, the layout and the tab shown.
  const view = window.liveCameras = { cameras: [], layout: SIDE, selected: 0, frames: [] };

  function fromAddress() {
    const match = /^#tabs(?:=(\d+))?$/.exec(location.hash);
    if (!match) return { layout: SIDE, selected: 0 };
    return { layout: TABS, selected: Math.min(Number(match[1] || 0), view.cameras.length - 1) };
  }

  function toAddress() {
    const hash = view.layout === TABS ? `#tabs=${view.selected}` : '';
    history.replaceState(null, '', location.pathname + location.search + hash);
  }

  // Shows the layout and tab in view; pauses what is hidden.
  function apply() {
    $('cameras').className = view.layout;
    $('layout-side').classList.toggle('active', view.layout === SIDE);
    $('layout-tabs').classList.toggle('active', view.layout === TABS);
    view.frames.forEach((frame, i) => {
      const shown = view.layout === SIDE || i === view.selected;
      frame.parentElement.classList.toggle('shown', shown);
      $('camera-tabs').children[i].setAttribute('aria-selected', String(shown && view.layout === TABS));
      pause(frame, !shown);
    });
    toAddress();
  }

  // A frame's page may still be loading: it is told again once it has loaded.
  function pause(frame, paused) {
    const page = frame.contentWindow;
    if (page && page.livePause) page.livePause(paused);
  }

  function show(layout, selected) {
    view.layout = layout;
    view.selected = selected;
    apply();
  }

  function addCamera(camera) {
    const section = document.createElement('section');
    section.className = 'camera';
    const frame = document.createElement('iframe');
    frame.src = camera.prefix;
    frame.title = camera.name;
    frame.addEventListener('load', () => {
      pause(frame, !section.classList.contains('shown'));
    });
    section.appendChild(frame);
    $('cameras').appendChild(section);
    view.frames.push(frame);

    const tab = document.createElement('button');
    tab.setAttribute('role', 'tab');
    tab.textContent = camera.model && camera.model !== camera.name
      ? `${camera.name} (${camera.model})` : camera.name;
    tab.onclick = () => show(TABS, camera.index);
    $('camera-tabs').appendChild(tab);
  }

  // One event stream for every camera, each camera's events handed to its
  // page (live.js asks for them with window.parent.liveCameraEvents): a
  // stream of each camera would hold one of the browser's six connections
  // to the server each.
  function followEvents() {
    const targets = view.cameras.map(() => new EventTarget());
    const events = new EventSource('api/cameras/events');
    for (const kind of ['property', 'region']) {
      events.addEventListener(kind, (event) => {
        const target = targets[JSON.parse(event.data).camera];
        if (target) target.dispatchEvent(new MessageEvent(kind, { data: event.data }));
      });
    }
    window.liveCameraEvents = (page) => {
      const index = view.frames.findIndex((frame) => frame.contentWindow === page);
      return index < 0 ? null : targets[index];
    };
  }

  async function start() {
    const response = await fetch('api/cameras', { cache: 'no-store', credentials: 'same-origin' });
    view.cameras = (await response.json()).cameras;
    followEvents();
    $('camera-count').textContent = `${view.cameras.length} cameras`;
    for (const camera of view.cameras) addCamera(camera);
    $('layout-side').onclick = () => show(SIDE, view.selected);
    $('layout-tabs').onclick = () => show(TABS, view.selected);
    const asked = fromAddress();
    show(asked.layout, asked.selected);
  }

  start().catch((e) => { $('camera-count').textContent = `cannot list the cameras: ${e.message}`; });
})();
