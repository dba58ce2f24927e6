// The histogram of the newest frame, one curve per channel (grey; or red,
// green, blue on colour cameras, added where they overlap), on a
// square-root scale or, with "log" (key L), a logarithmic one that shows a
// few hundred pixels beside millions of background. The table below gives
// each channel's min, max, mean and saturated count in camera units.
'use strict';

const CHANNEL_COLOURS = { grey: '#d0d4da', red: '#ff5b5b', green: '#5bdc6b', blue: '#6b8cff' };
// Read by the browser test: the scale of the last drawing.
window.liveHistogram = { log: false, drawn: 0 };
let lastHistogram = null;

// Height of a bin, 0 ... 1 of the plot, against the highest bin.
function binHeight(count, peak, log) {
  if (count <= 0) return 0;
  return log ? Math.log1p(count) / Math.log1p(peak) : Math.sqrt(count / peak);
}

function drawHistogram(histogram) {
  lastHistogram = histogram;
  const log = window.liveHistogram.log;
  const canvas = document.getElementById('histogram');
  const g = canvas.getContext('2d');
  g.clearRect(0, 0, canvas.width, canvas.height);
  let peak = 1;
  for (const channel of histogram.channels) {
    for (const count of channel.bins) peak = Math.max(peak, count);
  }
  g.globalCompositeOperation = 'lighter';
  for (const channel of histogram.channels) {
    g.fillStyle = CHANNEL_COLOURS[channel.name] || '#ccc';
    channel.bins.forEach((count, i) => {
      const h = binHeight(count, peak, log) * canvas.height;
      g.fillRect(i, canvas.height - h, 1, h);
    });
  }
  g.globalCompositeOperation = 'source-over';
  const rows = ['<tr><td></td><td>min</td><td>max</td><td>mean</td><td>saturated</td></tr>'];
  for (const c of histogram.channels) {
    rows.push(`<tr><td style="color:${CHANNEL_COLOURS[c.name] || '#ccc'}">${c.name}</td>` +
              `<td>${c.min}</td><td>${c.max}</td>` +
              `<td>${c.mean.toFixed(1)}</td><td>${c.saturated}</td></tr>`);
  }
  document.getElementById('frame-stats').innerHTML = rows.join('');
  window.liveHistogram.drawn += 1;
}

function setHistogramLog(on) {
  window.liveHistogram.log = on;
  document.getElementById('histogram-log').checked = on;
  if (lastHistogram) drawHistogram(lastHistogram);
}

window.addEventListener('DOMContentLoaded', () => {
  const box = document.getElementById('histogram-log');
  box.addEventListener('change', () => setHistogramLog(box.checked));
});
