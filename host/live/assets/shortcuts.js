// Keyboard shortcuts. The table below is the one list: it binds the keys
// and fills the page's "Keys" panel. Keys do nothing while a text or number
// field, or a list, has the focus (they are typing then), nor with Ctrl,
// Alt or Meta held (the browser's own shortcuts).
'use strict';

(() => {
  const click = (id) => () => document.getElementById(id).click();
  const SHORTCUTS = [
    { key: 's', label: 'S', what: 'snap (download a TIFF of the current frame)', run: click('snap') },
    { key: 'r', label: 'R', what: 'record the number of frames given', run: click('record') },
    { key: 'a', label: 'A', what: 'auto contrast on or off', run: click('auto-contrast') },
    { key: 'l', label: 'L', what: 'histogram: logarithmic scale on or off', run: click('histogram-log') },
    { key: 'm', label: 'M', what: 'mark saturated pixels on or off', run: click('mark-saturated') },
    { key: 'd', label: 'D', what: 'draw a region on the image (or drag with Shift)',
      run: () => window.liveRegionTools.toggleDrawing() },
    { key: 'escape', label: 'Esc', what: 'stop drawing a region', run: () => window.liveRegionTools.cancel() },
  ];

  function typing(target) {
    if (!target || !target.tagName) return false;
    if (target.isContentEditable || target.tagName === 'SELECT' || target.tagName === 'TEXTAREA') return true;
    return target.tagName === 'INPUT' && !['checkbox', 'button', 'radio'].includes(target.type);
  }

  function onKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey || event.repeat || typing(event.target)) return;
    const shortcut = SHORTCUTS.find((s) => s.key === event.key.toLowerCase());
    if (!shortcut) return;
    event.preventDefault();
    shortcut.run();
  }

  window.addEventListener('DOMContentLoaded', () => {
    const list = document.getElementById('shortcut-list');
    for (const s of SHORTCUTS) {
      const row = list.insertRow();
      row.insertCell().innerHTML = `<kbd>${s.label}</kbd>`;
      row.insertCell().textContent = s.what;
    }
    document.addEventListener('keydown', onKey);
  });
})();
