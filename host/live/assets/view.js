// The live image on the page: which part of the frame is shown where, at
// what zoom, and the pan and zoom the viewer drives (wheel: zoom at the
// pointer; drag: pan; double click: fit the window).
//
// window.liveView is the seam for everything drawn over the image:
//   element               the <canvas> showing the frame
//   imageSize()           {width, height} of the whole frame, in frame pixels
//   imageRect()           {x, y, width, height}: the frame pixels shown now
//   screenRect()          where imageRect() is on the page (client pixels)
//   toImage(cx, cy)       the frame pixel {x, y} under a client point, or null
//   toClient(x, y)        the client point of a frame position
//   zoom()                screen pixels per frame pixel (CSS pixels)
//   onChange(callback)    called after every zoom, pan or size change
//   zoomAt(factor, cx, cy), zoomTo(zoom, x, y), fit()
// The server sends only the part shown, at the size shown (query()), never
// more than 1:1: beyond that the browser enlarges it, pixels as squares.
'use strict';

(function () {
  const MIN_ZOOM_OF_FIT = 0.5;  // zooming out stops at half the fitted size
  const MAX_ZOOM = 32;          // screen pixels per frame pixel
  const WHEEL_STEP = 1.25;

  const canvas = document.getElementById('live');
  const viewport = canvas.parentElement;
  const listeners = [];
  let size = { width: 0, height: 0 };
  let zoom = null;          // CSS pixels per frame pixel; null: fit the window
  let centre = { x: 0, y: 0 };  // the frame position at the viewport's centre
  let shown = null;         // {bitmap, rect}: the last picture, redrawn on every change

  const box = () => ({ width: viewport.clientWidth, height: viewport.clientHeight });
  const fitZoom = () => (size.width && size.height
    ? Math.min(box().width / size.width, box().height / size.height) : 1);
  const currentZoom = () => (zoom === null ? fitZoom() : zoom);

  // Keeps the frame on screen: centred along an axis where it fits, else
  // no edge further in than the viewport's.
  function clampCentre() {
    const z = currentZoom();
    for (const [axis, extent, side] of [['x', 'width', box().width], ['y', 'height', box().height]]) {
      const half = side / (2 * z);
      centre[axis] = half * 2 >= size[extent] ? size[extent] / 2
        : Math.min(Math.max(centre[axis], half), size[extent] - half);
    }
  }

  function imageRect() {
    if (!size.width) return { x: 0, y: 0, width: 0, height: 0 };
    const z = currentZoom();
    const x0 = Math.max(0, Math.floor(centre.x - box().width / (2 * z)));
    const y0 = Math.max(0, Math.floor(centre.y - box().height / (2 * z)));
    const x1 = Math.min(size.width, Math.ceil(centre.x + box().width / (2 * z)));
    const y1 = Math.min(size.height, Math.ceil(centre.y + box().height / (2 * z)));
    return { x: x0, y: y0, width: Math.max(0, x1 - x0), height: Math.max(0, y1 - y0) };
  }

  function toClient(x, y) {
    const r = viewport.getBoundingClientRect();
    const z = currentZoom();
    return { x: r.left + box().width / 2 + (x - centre.x) * z,
             y: r.top + box().height / 2 + (y - centre.y) * z };
  }

  function screenRect() {
    const rect = imageRect();
    const a = toClient(rect.x, rect.y);
    const b = toClient(rect.x + rect.width, rect.y + rect.height);
    return { x: a.x, y: a.y, width: b.x - a.x, height: b.y - a.y };
  }

  function toImage(clientX, clientY) {
    if (!size.width) return null;
    const r = viewport.getBoundingClientRect();
    const z = currentZoom();
    const x = Math.floor(centre.x + (clientX - r.left - box().width / 2) / z);
    const y = Math.floor(centre.y + (clientY - r.top - box().height / 2) / z);
    return x >= 0 && y >= 0 && x < size.width && y < size.height ? { x, y } : null;
  }

  function draw() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.round(box().width * ratio);
    const height = Math.round(box().height * ratio);
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    const g = canvas.getContext('2d');
    g.clearRect(0, 0, width, height);
    if (!shown) return;
    const origin = viewport.getBoundingClientRect();
    const a = toClient(shown.rect.x, shown.rect.y);
    const b = toClient(shown.rect.x + shown.rect.width, shown.rect.y + shown.rect.height);
    // Beyond 1:1 every frame pixel is a sharp square; below, smooth.
    g.imageSmoothingEnabled = currentZoom() * ratio < 1;
    g.drawImage(shown.bitmap, (a.x - origin.left) * ratio, (a.y - origin.top) * ratio,
      (b.x - a.x) * ratio, (b.y - a.y) * ratio);
  }

  function changed() {
    clampCentre();
    draw();
    for (const callback of listeners) {
      try { callback(); } catch (e) { console.error(e); }
    }
  }

  function zoomTo(newZoom, x, y) {
    zoom = Math.min(Math.max(newZoom, fitZoom() * MIN_ZOOM_OF_FIT), MAX_ZOOM);
    centre = { x, y };
    changed();
  }

  // Zooms by `factor` keeping the frame position under the client point where it is.
  function zoomAt(factor, clientX, clientY) {
    const r = viewport.getBoundingClientRect();
    const before = currentZoom();
    const after = Math.min(Math.max(before * factor, fitZoom() * MIN_ZOOM_OF_FIT), MAX_ZOOM);
    const dx = clientX - r.left - box().width / 2;
    const dy = clientY - r.top - box().height / 2;
    zoomTo(after, centre.x + dx / before - dx / after, centre.y + dy / before - dy / after);
  }

  function fit() {
    zoom = null;
    centre = { x: size.width / 2, y: size.height / 2 };
    changed();
  }

  // The frame's size as delivered; a new size (binning, region) fits again.
  function setImageSize(width, height) {
    if (width === size.width && height === size.height) return;
    size = { width, height };
    fit();
  }

  // A decoded picture of frame part `rect`; the previous one is let go.
  function show(bitmap, rect) {
    if (shown && shown.bitmap.close) shown.bitmap.close();
    shown = { bitmap, rect };
    draw();
  }

  // What to ask the server for: the part shown, at the device pixels it covers.
  function query() {
    const rect = imageRect();
    if (!rect.width || !rect.height) return '';
    const ratio = window.devicePixelRatio || 1;
    const z = currentZoom() * ratio;
    const width = Math.max(1, Math.min(rect.width, Math.ceil(rect.width * z)));
    const height = Math.max(1, Math.min(rect.height, Math.ceil(rect.height * z)));
    return `view=${rect.x},${rect.y},${rect.width},${rect.height}&size=${width},${height}`;
  }

  canvas.addEventListener('wheel', (event) => {
    event.preventDefault();
    zoomAt(event.deltaY < 0 ? WHEEL_STEP : 1 / WHEEL_STEP, event.clientX, event.clientY);
  }, { passive: false });
  let drag = null;
  canvas.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    drag = { x: event.clientX, y: event.clientY };
    canvas.setPointerCapture(event.pointerId);
  });
  canvas.addEventListener('pointermove', (event) => {
    if (!drag) return;
    const z = currentZoom();
    if (zoom === null) zoom = z;
    centre = { x: centre.x - (event.clientX - drag.x) / z, y: centre.y - (event.clientY - drag.y) / z };
    drag = { x: event.clientX, y: event.clientY };
    changed();
  });
  canvas.addEventListener('pointerup', () => { drag = null; });
  canvas.addEventListener('dblclick', fit);
  new ResizeObserver(changed).observe(viewport);

  window.liveView = {
    element: canvas,
    imageSize: () => ({ ...size }),
    imageRect, screenRect, toImage, toClient,
    zoom: currentZoom,
    onChange: (callback) => { listeners.push(callback); },
    zoomAt, zoomTo, fit,
    // For the page's frame loop.
    setImageSize, show, query,
  };
})();
