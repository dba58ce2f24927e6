// Saturated pixels marked on the image ("mark saturated", key M): every
// pixel with a channel at full scale (the camera's numbers, not the
// picture's) is painted over in one colour, from /api/saturation of the
// newest frame. The mask is asked in blocks about one screen pixel big (a
// block is marked when any pixel in it is saturated, so a lone saturated
// pixel still shows when the image is scaled down). Asked again for each
// frame the page shows, at most four times a second (the histogram's pace:
// each asks the server to scan a whole frame), one request at a time; nothing
// while the marks are off.
'use strict';

(() => {
  const MARK = [255, 40, 200, 230];  // RGBA
  const POLL_MS = 250;
  // Read by the browser test: the marks last drawn.
  const marks = window.liveSaturation = {
    on: false, serial: 0, pixels: 0, block: 1, maskWidth: 0, maskHeight: 0, mask: '',
  };
  const picture = document.createElement('canvas');  // the mask, one pixel per block
  let busy = false;
  let shownFor = null;

  function blockFor(scale) {
    return scale > 0 && scale < 1 ? Math.min(Math.ceil(1 / scale), 64) : 1;
  }

  function paint(map) {
    const bytes = Uint8Array.from(atob(map.mask), (c) => c.charCodeAt(0));
    const rowBytes = (map.maskWidth + 7) >> 3;
    picture.width = map.maskWidth;
    picture.height = map.maskHeight;
    const g = picture.getContext('2d');
    const image = g.createImageData(map.maskWidth, map.maskHeight);
    for (let y = 0; y < map.maskHeight; y++) {
      for (let x = 0; x < map.maskWidth; x++) {
        if (!((bytes[y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1)) continue;
        image.data.set(MARK, (y * map.maskWidth + x) * 4);
      }
    }
    g.putImageData(image, 0, 0);
  }

  async function refresh() {
    const state = window.liveState || {};
    if (!marks.on || busy || state.serial === shownFor) return;
    busy = true;
    shownFor = state.serial;
    try {
      const block = blockFor(window.liveImage.clientScale());
      const response = await fetch(`api/saturation?block=${block}`, { cache: 'no-store' });
      const size = window.liveImage.imageSize();
      if (response.ok && marks.on) {
        const map = await response.json();
        // A mask of another size than the image shown (a geometry change) is dropped.
        if (map.width === size.width && map.height === size.height) {
          paint(map);
          Object.assign(marks, map);
          window.liveOverlay.invalidate();
        }
      }
    } catch (e) { /* asked again with the next frame */ }
    busy = false;
  }

  function setOn(on) {
    marks.on = on;
    document.getElementById('mark-saturated').checked = on;
    marks.maskWidth = 0;
    shownFor = null;
    window.liveOverlay.invalidate();
  }

  window.liveOverlay.addLayer((g, p) => {
    if (!marks.on || !p || !marks.maskWidth) return;
    const s = p.scale * marks.block;
    g.imageSmoothingEnabled = false;
    g.drawImage(picture, p.left - p.rect.x * p.scale, p.top - p.rect.y * p.scale,
                marks.maskWidth * s, marks.maskHeight * s);
  });

  setInterval(refresh, POLL_MS);
  window.addEventListener('DOMContentLoaded', () => {
    const box = document.getElementById('mark-saturated');
    box.addEventListener('change', () => setOn(box.checked));
  });
})();
