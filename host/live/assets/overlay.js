// One canvas over the live image, shared by the marks drawn on it (region,
// saturated pixels, scale bar). Each mark is a layer: a function that draws
// on the canvas's 2-D context in client pixels; the canvas is redrawn when
// the image moves, a new frame is shown, or a layer asks (invalidate).
// The canvas takes no pointer events: the image below keeps them.
'use strict';

(() => {
  const layers = [];
  let dirty = true;
  let lastKey = '';
  let canvas = null;

  function ensureCanvas() {
    if (canvas) return canvas;
    const viewport = document.getElementById('viewport');
    if (!viewport) return null;
    canvas = document.createElement('canvas');
    canvas.id = 'overlay';
    viewport.appendChild(canvas);
    return canvas;
  }

  function redraw() {
    const c = ensureCanvas();
    const box = c.parentElement.getBoundingClientRect();
    const p = window.liveImage.placement();
    const state = window.liveState || {};
    const key = [box.width, box.height, p && p.left, p && p.top, p && p.scale,
                 p && JSON.stringify(p.rect), state.serial].join();
    if (!dirty && key === lastKey) return;
    dirty = false;
    lastKey = key;
    if (c.width !== Math.round(box.width) || c.height !== Math.round(box.height)) {
      c.width = Math.round(box.width);
      c.height = Math.round(box.height);
    }
    const g = c.getContext('2d');
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.clearRect(0, 0, c.width, c.height);
    // Layers draw in client coordinates.
    g.translate(-box.left, -box.top);
    for (const layer of layers) {
      g.save();
      try { layer(g, p); } catch (e) { console.error(e); }
      g.restore();
    }
  }

  // New geometry (region, binning, pixel size) moves every mark.
  window.liveImage.onGeometry(() => { dirty = true; });

  function loop() {
    if (window.liveImage) redraw();
    requestAnimationFrame(loop);
  }
  requestAnimationFrame(loop);

  window.liveOverlay = {
    // draw(context, placement or null), in order of addition.
    addLayer(draw) { layers.push(draw); dirty = true; },
    invalidate() { dirty = true; },
    canvas: () => ensureCanvas(),
  };
})();
