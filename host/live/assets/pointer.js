// The pixel under the pointer: its image coordinates and the camera's own
// values there (full bit depth, red, green and blue on colour cameras),
// read from the newest frame on the server (/api/pixel), not from the
// picture the browser shows. One request at a time; the last position wins.
'use strict';

(() => {
  const CHANNEL_LETTERS = ['R', 'G', 'B'];
  // Read by the browser test: the last readout shown.
  const shown = window.livePointer = { x: null, y: null, values: [], text: '' };
  let wanted = null;
  let busy = false;

  function show(text) {
    shown.text = text;
    document.getElementById('pixel').textContent = text;
  }

  function describe(pixel) {
    const values = pixel.values.length === 1 ? `${pixel.values[0]}`
      : pixel.values.map((v, i) => `${CHANNEL_LETTERS[i]} ${v}`).join('  ');
    return `x ${pixel.x}  y ${pixel.y}  ·  ${values}`;
  }

  async function probe() {
    if (busy || !wanted) return;
    busy = true;
    const { x, y } = wanted;
    wanted = null;
    try {
      const response = await fetch(`api/pixel?x=${x}&y=${y}`, { cache: 'no-store' });
      if (response.ok) {
        const pixel = await response.json();
        Object.assign(shown, { x: pixel.x, y: pixel.y, values: pixel.values });
        show(describe(pixel));
      }
    } catch (e) { /* outside after a geometry change: the next move asks again */ }
    busy = false;
    probe();
  }

  function follow(event) {
    wanted = window.liveImage.toImage(event.clientX, event.clientY);
    if (!wanted) show('');
    probe();
  }

  window.addEventListener('DOMContentLoaded', () => {
    const viewport = document.getElementById('viewport');
    viewport.addEventListener('mousemove', follow);
    viewport.addEventListener('mouseleave', () => { wanted = null; show(''); });
  });
})();
