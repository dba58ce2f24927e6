// Where the delivered image is on the screen, and what its pixels are on
// the sensor and in micrometres. Every overlay (pointer readout, region,
// saturation, scale bar) goes through window.liveImage, so they agree.
//
// The view: window.liveView when the page has one (zoom and pan); else the
// whole image is shown in #live, scaled to fit and centred. Either way the
// shown part of the image fills the element's box at one scale, centred.
// The geometry (/api/geometry: region, bin factor, pixel size) is read again
// when the shown frame's size changes and after a region or binning change.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const GEOMETRY_RETRY_MS = 500;

  // The view when the page has none of its own: all of #live's image.
  const fallbackView = {
    get element() { return $('live'); },
    imageSize() {
      const el = $('live');
      return { width: el.naturalWidth || el.width || 0, height: el.naturalHeight || el.height || 0 };
    },
    imageRect() { return { x: 0, y: 0, ...this.imageSize() }; },
  };
  const view = () => window.liveView || fallbackView;

  // The shown part of the image on the screen: {left, top, scale, rect}.
  // With the page's view: where it puts the shown part, at its zoom, so
  // marks follow zoom and pan.
  function placement() {
    const v = view();
    const rect = v.imageRect();
    if (!rect || !(rect.width > 0 && rect.height > 0)) return null;
    if (window.liveView) {
      const origin = v.toClient(rect.x, rect.y);
      const scale = v.zoom();
      return scale > 0 ? { left: origin.x, top: origin.y, scale, rect } : null;
    }
    const box = v.element.getBoundingClientRect();
    const scale = Math.min(box.width / rect.width, box.height / rect.height);
    if (!(scale > 0)) return null;
    return {
      left: box.left + (box.width - rect.width * scale) / 2,
      top: box.top + (box.height - rect.height * scale) / 2,
      scale, rect,
    };
  }

  // Image pixel under a client point (whole pixels), null outside the image.
  function toImage(clientX, clientY) {
    if (window.liveView) return window.liveView.toImage(clientX, clientY);
    const p = placement();
    if (!p) return null;
    const x = Math.floor(p.rect.x + (clientX - p.left) / p.scale);
    const y = Math.floor(p.rect.y + (clientY - p.top) / p.scale);
    const size = view().imageSize();
    return x >= 0 && y >= 0 && x < size.width && y < size.height ? { x, y } : null;
  }

  // The client point of an image position (fractions allowed: 0 is a
  // pixel's left edge), and client pixels per image pixel.
  function toClient(x, y) {
    if (window.liveView) return window.liveView.toClient(x, y);
    const p = placement();
    if (!p) return null;
    return { x: p.left + (x - p.rect.x) * p.scale, y: p.top + (y - p.rect.y) * p.scale };
  }
  function clientScale() {
    if (window.liveView) return window.liveView.zoom();
    const p = placement();
    return p ? p.scale : 0;
  }

  // ---- geometry ----
  let geometry = null;
  let asking = false;
  const listeners = [];

  // The geometry fits the image shown: its region, binned, is that size.
  // (A rotation by 90 degrees swaps the sides: then it does not fit.)
  function fits(g) {
    const size = view().imageSize();
    if (!g || !size.width) return false;
    const region = g.region.width ? g.region : { width: g.sensor.width, height: g.sensor.height };
    return Math.floor(region.width / g.binFactor) === size.width &&
           Math.floor(region.height / g.binFactor) === size.height;
  }

  async function refreshGeometry() {
    if (asking) return;
    asking = true;
    try {
      const response = await fetch('api/geometry', { cache: 'no-store' });
      if (response.ok) {
        geometry = await response.json();
        for (const listener of listeners) listener(geometry);
      }
    } catch (e) { /* asked again on the next change */ }
    asking = false;
  }

  // Asks again whenever the shown image's size differs from the geometry's.
  let shownSize = '';
  let lastAsked = 0;
  function watchSize() {
    const size = view().imageSize();
    const key = `${size.width}x${size.height}`;
    const now = performance.now();
    if (size.width && (key !== shownSize || (!fits(geometry) && now - lastAsked > GEOMETRY_RETRY_MS))) {
      shownSize = key;
      lastAsked = now;
      refreshGeometry();
    }
    requestAnimationFrame(watchSize);
  }
  requestAnimationFrame(watchSize);

  window.liveImage = {
    placement, toImage, toClient, clientScale,
    imageSize: () => view().imageSize(),
    // The geometry of the image shown, or null while it is not known.
    geometry: () => (fits(geometry) ? geometry : null),
    refreshGeometry,
    onGeometry(listener) { listeners.push(listener); },
    // The sensor region (before binning) that image pixels [x0, x1) x [y0, y1) cover.
    toSensor(x0, y0, x1, y1) {
      const g = this.geometry();
      if (!g) return null;
      const f = g.binFactor;
      return { x: g.region.x + x0 * f, y: g.region.y + y0 * f, width: (x1 - x0) * f, height: (y1 - y0) * f };
    },
    // A sensor region in image pixels of the image shown (may reach outside it).
    fromSensor(region) {
      const g = this.geometry();
      if (!g) return null;
      const f = g.binFactor;
      return { x: (region.x - g.region.x) / f, y: (region.y - g.region.y) / f,
               width: region.width / f, height: region.height / f };
    },
  };
})();
