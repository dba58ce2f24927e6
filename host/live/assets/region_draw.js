// Drawing the camera's region on the image. In drawing mode ("Draw region",
// key D) or with Shift held, a drag over the image draws a rectangle; on
// release it goes to the camera (PUT /api/region, in sensor pixels before
// binning) and the page then draws the region the camera applied, which
// may differ from the drawn one (sides lowered to even numbers, grown to the
// minimum, moved onto the sensor): the outline always shows what the camera
// does, also for a region set in the panel or by another viewer. "Clear
// region" goes back to the full frame.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const DRAWN = '#ffd24a';
  const APPLIED = '#4ad8ff';
  // Read by the browser test.
  const region = window.liveRegion = {
    drawing: false,     // drawing mode is on
    drag: null,         // {x0, y0, x1, y1} image pixels while dragging
    asked: null,        // sensor region sent
    applied: null,      // sensor region the camera applied; null for the full frame
    onImage: null,      // the applied region drawn, in image pixels of the image shown
    note: '',
  };

  function isFullFrame(r, geometry) {
    if (!r || r.width === 0 || r.height === 0) return true;
    const sensor = geometry && geometry.sensor;
    return Boolean(sensor && sensor.width) && r.x === 0 && r.y === 0 &&
           r.width === sensor.width && r.height === sensor.height;
  }

  function setApplied(r, geometry = window.liveImage.geometry()) {
    region.applied = r && !isFullFrame(r, geometry) ? r : null;
    window.liveOverlay.invalidate();
  }

  function setDrawing(on) {
    region.drawing = on;
    $('region-draw').classList.toggle('active', on);
    $('viewport').classList.toggle('drawing', on);
  }

  // The image pixel under a client point, clamped onto the image.
  function clampedPixel(event) {
    const p = window.liveImage.placement();
    const size = window.liveImage.imageSize();
    if (!p) return null;
    const x = p.rect.x + (event.clientX - p.left) / p.scale;
    const y = p.rect.y + (event.clientY - p.top) / p.scale;
    return { x: Math.min(Math.max(Math.floor(x), 0), size.width - 1),
             y: Math.min(Math.max(Math.floor(y), 0), size.height - 1) };
  }

  async function send(method, body) {
    const init = { method, cache: 'no-store', headers: window.liveViewer.headers() };
    if (body) {
      init.body = JSON.stringify(body);
      init.headers['Content-Type'] = 'application/json';
    }
    const response = await fetch('api/region', init);
    const answer = await response.json();
    if (!response.ok) throw new Error(answer.error || response.statusText);
    return answer;
  }

  async function change(method, body) {
    region.asked = body || null;
    try {
      const applied = await send(method, body);
      region.note = applied.note;
      setApplied(applied);
      if (applied.note) window.liveViewer.notify(applied.note);
      window.liveImage.refreshGeometry();
    } catch (e) {
      region.note = '';
      showError(`Region: ${e.message}`);  // live.js: the message over the image
    }
  }

  function startDrag(event) {
    if (event.button !== 0 || !(region.drawing || event.shiftKey)) return;
    if (event.target.closest('button, input, select')) return;  // the tools over the image
    const start = window.liveImage.toImage(event.clientX, event.clientY);
    if (!start || !window.liveImage.geometry()) return;
    // The drag is the region's: a pan of the view must not see it.
    event.preventDefault();
    event.stopPropagation();
    region.drag = { x0: start.x, y0: start.y, x1: start.x, y1: start.y };
    window.addEventListener('pointermove', moveDrag, true);
    window.addEventListener('pointerup', endDrag, true);
  }

  function moveDrag(event) {
    const at = clampedPixel(event);
    if (!at || !region.drag) return;
    event.stopPropagation();
    region.drag.x1 = at.x;
    region.drag.y1 = at.y;
    window.liveOverlay.invalidate();
  }

  function endDrag(event) {
    moveDrag(event);
    window.removeEventListener('pointermove', moveDrag, true);
    window.removeEventListener('pointerup', endDrag, true);
    const d = region.drag;
    region.drag = null;
    setDrawing(false);
    if (!d) return;
    // Both pixels under the pointer are inside the rectangle.
    const x0 = Math.min(d.x0, d.x1), x1 = Math.max(d.x0, d.x1) + 1;
    const y0 = Math.min(d.y0, d.y1), y1 = Math.max(d.y0, d.y1) + 1;
    const sensor = window.liveImage.toSensor(x0, y0, x1, y1);
    if (sensor) change('PUT', sensor);
  }

  function outline(g, r, colour, dashed) {
    const a = window.liveImage.toClient(r.x, r.y);
    const b = window.liveImage.toClient(r.x + r.width, r.y + r.height);
    if (!a || !b) return;
    g.strokeStyle = colour;
    g.lineWidth = 2;
    g.setLineDash(dashed ? [6, 4] : []);
    g.strokeRect(a.x, a.y, b.x - a.x, b.y - a.y);
    return a;
  }

  window.liveOverlay.addLayer((g) => {
    region.onImage = null;
    if (region.applied) {
      const r = window.liveImage.fromSensor(region.applied);
      if (r) {
        region.onImage = r;
        const at = outline(g, r, APPLIED, false);
        if (at) {
          const a = region.applied;
          g.font = '12px system-ui, sans-serif';
          g.fillStyle = APPLIED;
          g.fillText(`region ${a.x},${a.y},${a.width},${a.height}`, at.x + 4, at.y + 14);
        }
      }
    }
    const d = region.drag;
    if (d) {
      outline(g, { x: Math.min(d.x0, d.x1), y: Math.min(d.y0, d.y1),
                   width: Math.abs(d.x1 - d.x0) + 1, height: Math.abs(d.y1 - d.y0) + 1 }, DRAWN, true);
    }
  });

  // The applied region as the camera reports it: at the start and with
  // every new geometry; and a region change by anyone.
  window.liveImage.onGeometry((geometry) => setApplied(geometry.region, geometry));
  window.liveViewer.onRegionChange((applied) => {
    setApplied(applied);
    window.liveImage.refreshGeometry();
  });

  window.addEventListener('DOMContentLoaded', () => {
    // Pointer events, caught on the way down: the view's pan (on the image) never sees the drag.
    $('viewport').addEventListener('pointerdown', startDrag, true);
    $('region-draw').onclick = () => setDrawing(!region.drawing);
    $('region-full').onclick = () => change('DELETE');
  });

  window.liveRegionTools = {
    toggleDrawing: () => setDrawing(!region.drawing),
    cancel() {
      if (region.drag) {
        window.removeEventListener('pointermove', moveDrag, true);
        window.removeEventListener('pointerup', endDrag, true);
        region.drag = null;
      }
      setDrawing(false);
      window.liveOverlay.invalidate();
    },
    applied: setApplied,
  };
})();
