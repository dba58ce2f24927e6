// This page among the viewers: a random id sent with every change it makes
// (the "X-Live-Viewer" header), so the server can say who changed what, and
// the notice "changed by another viewer" for changes the event stream
// brings from anyone else. Changes the camera made by itself (its
// temperature, its statistics) name no viewer and get no notice.
'use strict';

(() => {
  const HEADER = 'X-Live-Viewer';
  const NOTICE_MS = 8000;
  const OTHER = 'changed by another viewer';
  const id = (crypto.randomUUID ? crypto.randomUUID()
    : `${Date.now().toString(16)}-${Math.random().toString(16).slice(2)}`);
  // Read by the browser test: the notices shown so far.
  const notices = [];
  let noticeTimer = null;

  function byOther(change) { return Boolean(change.changedBy) && change.changedBy !== id; }

  function notify(text) {
    notices.push(text);
    const element = document.getElementById('notice');
    element.textContent = text;
    clearTimeout(noticeTimer);
    noticeTimer = setTimeout(() => { element.textContent = ''; }, NOTICE_MS);
  }

  // The property's row keeps its mark until this page writes it itself.
  function markRow(change) {
    const row = document.querySelector(`.row[data-property="${CSS.escape(change.name)}"]`);
    if (!row) return;
    row.classList.toggle('elsewhere', byOther(change));
    if (byOther(change)) row.title = OTHER;
  }

  function onProperty(event) {
    const change = JSON.parse(event.data);
    if (change.changedBy === id) {
      markRow(change);
      return;
    }
    if (!byOther(change)) return;
    markRow(change);
    notify(`"${change.name}" ${OTHER}`);
  }

  const regionListeners = [];
  function onRegion(event) {
    const change = JSON.parse(event.data);
    for (const listener of regionListeners) listener(change);
    if (byOther(change)) notify(`region ${change.x},${change.y},${change.width},${change.height} ${OTHER}`);
  }

  window.liveViewer = {
    id,
    header: HEADER,
    notices,
    notify,
    // listener(applied region) for every region change, this page's too.
    onRegionChange(listener) { regionListeners.push(listener); },
    // Headers for a change this page makes.
    headers(extra) { return { ...(extra || {}), [HEADER]: id }; },
    // Called with the page's event stream; listeners run after the page's own.
    follow(events) {
      events.addEventListener('property', onProperty);
      events.addEventListener('region', onRegion);
    },
  };
})();
