// A scale bar in the image's bottom right corner: a round length in
// micrometres (1, 2 or 5 times a power of ten) about a fifth of the image's
// shown width, from the camera's pixel size with binning included (the
// number an OME-TIFF file records). No bar while the camera gives no pixel
// size or the geometry of the image shown is not known yet.
'use strict';

(() => {
  const TARGET_FRACTION = 0.2;
  const MARGIN = 16;
  const BAR_HEIGHT = 5;
  // Read by the browser test: the bar last drawn, or null.
  window.liveScaleBar = null;

  // The largest 1, 2 or 5 x 10^k not above `limit`.
  function roundLength(limit) {
    const power = 10 ** Math.floor(Math.log10(limit));
    for (const step of [5, 2, 1]) if (step * power <= limit) return step * power;
    return power;
  }

  function label(um) {
    return um >= 1000 ? `${um / 1000} mm` : `${um} µm`;
  }

  window.liveOverlay.addLayer((g, p) => {
    const geometry = window.liveImage.geometry();
    window.liveScaleBar = null;
    if (!p || !geometry || !(geometry.pixelSizeUm > 0)) return;
    const umPerClientPixel = geometry.pixelSizeUm / p.scale;
    // The image as seen: zoomed in, the shown part reaches past the viewport's edges.
    const box = document.getElementById('viewport').getBoundingClientRect();
    const left = Math.max(p.left, box.left);
    const right = Math.min(p.left + p.rect.width * p.scale, box.right) - MARGIN;
    const bottom = Math.min(p.top + p.rect.height * p.scale, box.bottom) - MARGIN;
    const shownWidth = right + MARGIN - left;
    const um = roundLength(shownWidth * TARGET_FRACTION * umPerClientPixel);
    const length = um / umPerClientPixel;
    const text = label(um);
    g.font = '600 13px system-ui, sans-serif';
    g.textAlign = 'center';
    g.lineWidth = 3;
    g.strokeStyle = 'rgba(0, 0, 0, 0.8)';
    g.fillStyle = '#fff';
    g.strokeRect(right - length, bottom - BAR_HEIGHT, length, BAR_HEIGHT);
    g.fillRect(right - length, bottom - BAR_HEIGHT, length, BAR_HEIGHT);
    g.strokeText(text, right - length / 2, bottom - BAR_HEIGHT - 6);
    g.fillText(text, right - length / 2, bottom - BAR_HEIGHT - 6);
    window.liveScaleBar = { um, clientPixels: length, text };
  });
})();
