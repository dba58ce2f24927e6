"""The live page in a real browser: headless Chromium, driven through the
DevTools protocol over a pipe (no driver, no websocket library). It loads
the page, waits for frames, changes "Exposure" through the page's own
control and checks that the image got brighter and the panel shows the new
value; then it saves a screenshot. On a colour camera it checks that the
page shows the reference squares in their own colours, so a channel-order
fault anywhere from the camera to the browser's picture fails.

It measures, per simulated model at its default settings, the rate at
which the page shows frames against the camera's own rate (both from the
frame count the simulator stamps into every frame, which the server reads
and sends with each frame), the time from the camera handing a frame over to
the page showing it (glass to glass), and the server's CPU use with nobody
watching; it prints them. It zooms beyond 1:1 through the page's view and
reads the stamp out of the screenshot, so the picture shows the frame's own
pixels where the view says.

A browser that does not start fails the test.

With two cameras it opens the page of all cameras and checks that each
camera's frame shows that camera's frames and that camera's changes only,
and that a camera in a hidden tab costs no encoding until its tab is shown
again.

usage: live_browser_test.py MMGR_HOST [--screenshot FILE.png]
       [--zoom-screenshot FILE.png] [--cameras-screenshot FILE.png]
"""
import argparse
import base64
import io
import json
import math
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import unittest

import numpy
import tifffile
from PIL import Image, ImageStat

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from live_harness import LiveServer

BROWSER_DEADLINE_S = 60   # browser start and each protocol answer
PAGE_DEADLINE_S = 60      # page loaded, frames shown, change visible
WINDOW = (1280, 860)
CHROMIUM_FLAGS = [
    '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-proxy-server', '--remote-debugging-pipe', f'--window-size={WINDOW[0]},{WINDOW[1]}',
]
ARGS = None


class DevTools:
    """Chromium with --remote-debugging-pipe: commands go in on its fd 3,
    answers and events come out on its fd 4, each message ending in NUL."""

    def __init__(self):
        chromium = shutil.which('chromium')
        if chromium is None:
            raise AssertionError('chromium is not installed')
        self.profile = tempfile.mkdtemp(prefix='live-chromium-')
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        # The shell puts the two pipe ends on fds 3 and 4, where Chromium looks.
        script = f'exec "$0" "$@" 3<&{to_browser_r} 4>&{from_browser_w}'
        self.process = subprocess.Popen(
            ['/bin/sh', '-c', script, chromium, *CHROMIUM_FLAGS,
             f'--user-data-dir={self.profile}', 'about:blank'],
            pass_fds=(to_browser_r, from_browser_w),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b''
        self.next_id = 0
        self.session = None

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params or {}}
        if session and self.session:
            message['sessionId'] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b'\0')
        deadline = time.monotonic() + BROWSER_DEADLINE_S
        while True:
            answer = self._receive(deadline)
            if answer.get('id') == self.next_id:
                if 'error' in answer:
                    raise AssertionError(f'{method}: {answer["error"]}')
                return answer['result']

    def _receive(self, deadline):
        import select
        while b'\0' not in self.buffer:
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.from_browser], [], [], max(left, 0))
            if not ready:
                raise AssertionError('the browser did not answer in time')
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise AssertionError('the browser closed its DevTools pipe (did it start?)')
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b'\0', 1)
        return json.loads(message)

    def open_page(self, url):
        target = self.send('Target.createTarget', {'url': 'about:blank'}, session=False)
        attached = self.send('Target.attachToTarget',
                             {'targetId': target['targetId'], 'flatten': True}, session=False)
        self.session = attached['sessionId']
        self.send('Emulation.setDeviceMetricsOverride',
                  {'width': WINDOW[0], 'height': WINDOW[1], 'deviceScaleFactor': 1,
                   'mobile': False})
        self.send('Page.enable')
        self.send('Page.navigate', {'url': url})

    def evaluate(self, expression):
        result = self.send('Runtime.evaluate',
                           {'expression': expression, 'returnByValue': True,
                            'awaitPromise': True})
        if 'exceptionDetails' in result:
            raise AssertionError(f'page script failed: {result["exceptionDetails"]}')
        return result['result'].get('value')

    def screenshot(self, clip=None):
        params = {'format': 'png'}
        if clip:
            params['clip'] = dict(clip, scale=1)
        return base64.b64decode(self.send('Page.captureScreenshot', params)['data'])

    def close(self):
        if self.process.poll() is None:
            try:
                self.send('Browser.close', session=False)
                self.process.wait(timeout=BROWSER_DEADLINE_S)
            except (AssertionError, OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)


def wait_until(what, condition, deadline_s=PAGE_DEADLINE_S):
    deadline = time.monotonic() + deadline_s
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f'timed out waiting for {what}')
        time.sleep(0.1)


STATE = 'window.liveState'
VIEW = 'window.liveView'
MONO = 'Quorvex M5 Cool'
COLOUR = 'Quorvex C8 ISP'
ALL_MODELS = ['Quorvex M5 Cool', 'Quorvex C8 ISP', 'Quorvex G3 GigE', 'Quorvex C4 HDR']
# LIVE_MODELS (comma-separated) measures fewer: an instrumented build renders
# each frame many times slower, so there the figures are no figures and one
# model shows the page still keeps up in its way.
MODELS = [m for m in os.environ.get('LIVE_MODELS', ','.join(ALL_MODELS)).split(',') if m]
FOUR_VIEWERS_MODEL = 'Quorvex G3 GigE'
INSTRUMENTED = 'LIVE_MODELS' in os.environ
# Per model: about a second and a half at 30 fps. An instrumented build's
# page may show one frame a second with four viewers: there a few frames
# show it keeps showing them, well within the deadline.
MEASURE_FRAMES = 10 if INSTRUMENTED else 40
MEASURE_DEADLINE_S = 60
IDLE_MEASURE_S = 2.0
PAGE_RATE_CAP = 30     # the page is to keep up with the camera up to this rate
# The goals (docs/live.md) hold on a quiet machine; LIVE_GOALS=1 makes the
# test demand them. Otherwise it demands only what a shared machine busy
# building still gives, and prints the figures.
GOALS = os.environ.get('LIVE_GOALS') == '1'
# An instrumented build (LIVE_MODELS set by the build) shares its slowness
# between the camera and the page: the page is only to show frames.
MIN_RATE_SHARE = 0.9 if GOALS else 0.05 if INSTRUMENTED else 0.25
MAX_MEDIAN_GLASS_MS = 50 if GOALS else 1500   # a frame queued anywhere takes seconds
MAX_P99_GLASS_MS = 100 if GOALS else 5000
ZOOM = 4               # screen pixels per frame pixel when zoomed in
STAMP_CELL = 4         # frame columns per bit of the stamped frame count
STAMP_BITS = 32
FRAME_TEXT_TAG = 65100  # an OME-TIFF page's own metadata text


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def process_cpu_seconds(pid):
    with open(f'/proc/{pid}/stat', encoding='ascii') as stat:
        fields = stat.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def stamp_count(row, cell):
    """The frame count in a row of the stamp, `cell` pixels per bit."""
    bright = max(row) / 2
    return sum(1 << bit for bit in range(STAMP_BITS)
               if row[int((bit + 0.5) * cell)] > bright)


class LivePageTest(unittest.TestCase):
    def setUp(self):
        self.server = None
        self.browser = None

    def tearDown(self):
        if self.browser:
            self.browser.close()
        if self.server:
            code, out, err = self.server.stop(signal.SIGINT)
            self.server.kill()
            self.assertEqual(code, 0, err)

    def open_live_page(self, *server_arguments):
        """A server on the camera, the page in the browser, frames shown."""
        self.server = LiveServer(ARGS.mmgr_host, *server_arguments)
        self.browser = DevTools()
        self.browser.open_page(self.server.base + '/')
        wait_until('frames on the page',
                   lambda: self.browser.evaluate(f'{STATE} && {STATE}.framesShown >= 3'))

    def image_rect(self):
        """Where the page shows the live image, in client pixels: {x, y, width, height}."""
        return wait_until('a live image', lambda: self.browser.evaluate(
            f'(() => {{ const r = {VIEW}.screenRect();'
            ' return r.width > 0 && r.height > 0 ? r : null; })()'))

    def image_shot(self):
        """The live image as the page shows it, cut out of a screenshot."""
        return Image.open(io.BytesIO(self.browser.screenshot(self.image_rect())))

    def image_brightness(self):
        """Mean grey level of the live image as the page shows it."""
        return ImageStat.Stat(self.image_shot().convert('L')).mean[0]

    def test_exposure_change_through_the_page_brightens_the_image(self):
        self.open_live_page()
        state = STATE
        wait_until('the property panel',
                   lambda: self.browser.evaluate(f'{state}.propertiesLoaded'))
        control = 'document.querySelector(\'[data-name="Exposure"]\')'
        self.assertEqual(float(self.browser.evaluate(f'{control}.value')), 10.0)
        # The groups in the listing's order, even when a change event (the
        # temperature) reached the page before the listing did.
        shown = self.browser.evaluate('Array.from(document.querySelectorAll("#groups summary"))'
                                      '.map(s => s.textContent)')
        listed = self.server.get_json('/api/properties')['groups']
        self.assertEqual(shown, [group for group in listed if group in shown])
        before = self.image_brightness()

        self.browser.evaluate(f'(() => {{ const c = {control}; c.value = "30";'
                              ' c.dispatchEvent(new Event("change")); })()')
        wait_until('the panel to show the new exposure', lambda: float(
            self.browser.evaluate(f'{control}.value') or 0) == 30.0)
        after = wait_until('a brighter image',
                           lambda: (lambda b: b if b > before * 1.5 else None)(
                               self.image_brightness()))
        self.assertGreater(after, before * 1.5)
        self.assertEqual(self.browser.evaluate(f'{state}.lastError'), '')
        self.assertEqual(self.server.get_json('/api/properties/Exposure')['value'], '30.0000')

        # Wait for the histogram of a bright frame, then keep the picture.
        wait_until('the histogram', lambda: self.browser.evaluate(
            'document.getElementById("frame-stats").rows.length >= 2'))
        shot = self.browser.screenshot()
        path = ARGS.screenshot or os.path.join(self.server.workdir, 'live.png')
        with open(path, 'wb') as file:
            file.write(shot)
        self.assertEqual(Image.open(path).size, WINDOW)

    def test_region_set_through_the_page_shows_the_applied_one_and_the_note(self):
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support',
                               'region_cases.json'), encoding='utf-8') as table:
            case = next(c for c in json.load(table)['cases']
                        if c['what'] == '1 x 1 at the last pixel')
        self.open_live_page()
        wait_until('the property panel',
                   lambda: self.browser.evaluate(f'{STATE}.propertiesLoaded'))
        fields = dict(zip(('x', 'y', 'width', 'height'), case['asked']))
        self.browser.evaluate('(() => { ' + ' '.join(
            f'document.getElementById("region-{k}").value = "{v}";' for k, v in fields.items()) +
            ' document.getElementById("region-apply").click(); })()')
        applied = ','.join(str(n) for n in case['applied'])
        wait_until('the applied region on the page', lambda: self.browser.evaluate(
            'document.getElementById("region-applied").textContent') == applied)
        # The status or the event stream may show the applied region before
        # the answer to the page's own write brings the note.
        wait_until('the note', lambda: self.browser.evaluate(
            'document.getElementById("region-note").textContent') == case['note'])
        self.assertEqual(self.browser.evaluate(f'{STATE}.lastError'), '')

    def mouse(self, kind, x, y, buttons=0):
        self.browser.send('Input.dispatchMouseEvent', {
            'type': kind, 'x': x, 'y': y, 'button': 'left' if kind != 'mouseMoved' else 'none',
            'buttons': buttons, 'clickCount': 1})

    def key(self, key):
        for kind in ('keyDown', 'keyUp'):
            self.browser.send('Input.dispatchKeyEvent', {'type': kind, 'key': key, 'text': key})

    def test_pointer_scale_bar_saturation_and_a_drawn_region_match_the_camera(self):
        self.open_live_page()
        wait_until('the property panel', lambda: self.browser.evaluate(f'{STATE}.propertiesLoaded'))
        rect = self.image_rect()
        width, height = self.browser.evaluate(f'[{STATE}.width, {STATE}.height]')
        scale = rect['width'] / width

        # The browser hands the page whole client pixels: the test works
        # with those and works out the image pixel under each itself.
        def pixel(cx, cy):
            return (math.floor((cx - rect['x']) / scale), math.floor((cy - rect['y']) / scale))

        def client(x, y):  # a whole client pixel over image pixel (x, y) or its next
            return (math.ceil(rect['x'] + (x + 0.5) * scale),
                    math.ceil(rect['y'] + (y + 0.5) * scale))

        def odd_client(x, y):  # a client point over an image pixel with odd coordinates
            cx, cy = client(x, y)
            while pixel(cx, cy)[0] % 2 == 0:
                cx += 1
            while pixel(cx, cy)[1] % 2 == 0:
                cy += 1
            return cx, cy

        # The pointer's image coordinates and the camera's value there.
        at = client(1000, 700)
        self.mouse('mouseMoved', *at)
        pointer = wait_until('the pixel readout', lambda: self.browser.evaluate(
            f'(p => p.x === {pixel(*at)[0]} && p.y === {pixel(*at)[1]} ? p : null)'
            '(window.livePointer)'))
        self.assertEqual(len(pointer['values']), 1)
        self.assertIn('x {}  y {}'.format(*pixel(*at)), pointer['text'])

        # The scale bar: a round length, as long as the pixel size says.
        geometry = self.server.get_json('/api/geometry')
        bar = wait_until('the scale bar', lambda: self.browser.evaluate('window.liveScaleBar'))
        self.assertAlmostEqual(bar['clientPixels'], bar['um'] / geometry['pixelSizeUm'] * scale,
                               delta=0.5)
        mantissa = bar['um'] / 10 ** math.floor(math.log10(bar['um']))
        self.assertIn(round(mantissa, 6), (1, 2, 5))

        # Zoomed in, the marks follow the view: the scale bar at the new
        # scale, the readout the pixel under the pointer.
        zoom = 4
        self.browser.evaluate(f'{VIEW}.zoomTo({zoom}, 1010, 690)')
        wait_until('the scale bar at the zoom', lambda: (lambda b: b and abs(
            b['clientPixels'] - b['um'] / geometry['pixelSizeUm'] * zoom) < 0.5)(
                self.browser.evaluate('window.liveScaleBar')))
        under = self.browser.evaluate(f'{VIEW}.toClient(1010.5, 690.5)')
        self.mouse('mouseMoved', round(under['x']), round(under['y']))
        wait_until('the readout of the zoomed pixel', lambda: self.browser.evaluate(
            '(p => p.x === 1010 && p.y === 690)(window.livePointer)'))
        self.browser.evaluate(f'{VIEW}.fit()')
        self.assertEqual(self.image_rect(), rect)

        # Saturated pixels (key M) are painted where the camera's frame has them.
        self.key('m')
        serial = self.browser.evaluate(f'{STATE}.serial')
        self.assertEqual(self.server.request('PUT', '/api/properties/Exposure', 30).status, 200)
        try:
            # Marks of a frame taken at 30 ms: a few percent of it saturated.
            # (30 ms saturates some 190000 pixels, 10 ms only the bright bar, 16000.)
            marks = wait_until('saturation marks', lambda: self.browser.evaluate(
                f'(s => s.pixels > 50000 && s.serial > {serial} ? s : null)(window.liveSaturation)'))
            # A block inside a saturated blob (its neighbours set too), found
            # in the mask the page drew, must be painted where the test puts
            # it on the screen.
            block = marks['block']
            bits = numpy.unpackbits(numpy.frombuffer(base64.b64decode(marks['mask']), numpy.uint8))
            mask = bits.reshape(marks['maskHeight'], -1)[:, :marks['maskWidth']].astype(bool)
            inside = mask[1:-1, 1:-1] & mask[:-2, 1:-1] & mask[2:, 1:-1] & mask[1:-1, :-2] & mask[1:-1, 2:]
            my, mx = (int(v) + 1 for v in numpy.argwhere(inside)[0])
            cx = rect['x'] + (mx + 0.5) * block * scale
            cy = rect['y'] + (my + 0.5) * block * scale
            wait_until('a mark over a saturated pixel', lambda: self.browser.evaluate(
                '(() => { const c = document.getElementById("overlay");'
                ' const b = c.getBoundingClientRect();'
                f' return c.getContext("2d").getImageData(Math.floor({cx} - b.left),'
                f' Math.floor({cy} - b.top), 1, 1).data[3] > 0; }})()'), deadline_s=10)
            self.key('l')
            self.assertTrue(self.browser.evaluate('window.liveHistogram.log'))
            self.mouse('mouseMoved', at[0] + 1, at[1])
            self.mouse('mouseMoved', *at)
            # The picture for the docs: a 30 ms frame on the screen too. (The
            # marks, like the histogram, are of the newest frame on the server,
            # which may be a frame or two ahead of the one shown.)
            wait_until('a 30 ms frame shown', lambda: self.browser.evaluate(
                f'{STATE}.serial >= {marks["serial"]}'))
            path = os.path.join(os.path.dirname(ARGS.screenshot or self.server.workdir + '/x'),
                                'live-tools.png')
            with open(path, 'wb') as file:
                file.write(self.browser.screenshot())
        finally:
            self.assertEqual(
                self.server.request('PUT', '/api/properties/Exposure', 10).status, 200)
        self.key('m')

        # A region drawn with the mouse (key D): the camera's rule lowers the
        # odd origin, and the page outlines the region the camera applied.
        self.key('d')
        self.assertTrue(self.browser.evaluate('window.liveRegion.drawing'))
        start, end = odd_client(301, 201), client(900, 650)
        self.mouse('mouseMoved', *start)
        self.mouse('mousePressed', *start, buttons=1)
        self.mouse('mouseMoved', *client(700, 500), buttons=1)
        self.mouse('mouseMoved', *end, buttons=1)
        self.mouse('mouseReleased', *end)
        applied = self.server.wait_for('the camera\'s region', lambda: (
            lambda r: r if r['width'] not in (0, width) else None)(
                self.server.get_json('/api/region')))
        (x0, y0), (x1, y1) = pixel(*start), pixel(*end)
        asked = {'x': x0, 'y': y0, 'width': x1 - x0 + 1, 'height': y1 - y0 + 1}
        self.assertEqual(self.browser.evaluate('window.liveRegion.asked'), asked)
        even = {k: v - v % 2 for k, v in asked.items()}  # the camera's rule
        self.assertEqual(applied, even)
        wait_until('the applied region on the page', lambda: self.browser.evaluate(
            'window.liveRegion.applied') == applied)
        # Once the frames are the region's, its outline is the image's edge.
        wait_until('the region outlined on its own frames', lambda: self.browser.evaluate(
            'window.liveRegion.onImage') == dict(applied, x=0, y=0))
        self.assertFalse(self.browser.evaluate('window.liveRegion.drawing'))

        self.browser.evaluate('document.getElementById("region-full").click()')
        wait_until('the full frame', lambda: self.browser.evaluate(
            f'{STATE}.width === {width} && window.liveRegion.applied === null'))
        self.assertEqual(self.server.get_json('/api/region')['width'], width)
        self.assertEqual(self.browser.evaluate(f'{STATE}.lastError'), '')

    def test_snap_and_record_by_key_land_in_files_that_read_back(self):
        self.open_live_page()
        downloads = tempfile.mkdtemp(prefix='live-downloads-')
        try:
            self.browser.send('Browser.setDownloadBehavior',
                              {'behavior': 'allow', 'downloadPath': downloads}, session=False)
            # S: the current frame as an OME-TIFF download, with the pixel
            # size and the frame's stamps.
            self.key('s')
            snaps = wait_until('the snap downloaded', lambda: [
                name for name in os.listdir(downloads) if name.endswith('.ome.tif')])
            geometry = self.server.get_json('/api/geometry')
            with tifffile.TiffFile(os.path.join(downloads, snaps[0])) as tiff:
                self.assertTrue(tiff.is_ome)
                self.assertEqual(len(tiff.pages), 1)
                self.assertEqual(tiff.pages[0].shape,
                                 (geometry['frame']['height'], geometry['frame']['width']))
                self.assertIn(f'PhysicalSizeX="{geometry["pixelSizeUm"]:g}"', tiff.ome_metadata)
                self.assertIn('CameraFrameNumber', tiff.pages[0].tags[FRAME_TEXT_TAG].value)
        finally:
            shutil.rmtree(downloads, ignore_errors=True)

        # R: the number of frames in the field, into a file beside the
        # server; the header names it when done, and its pages are the
        # camera's frames in order, a jump only where the status reports a gap.
        frames = 25
        self.browser.evaluate(f'document.getElementById("record-count").value = "{frames}"')
        self.key('r')
        progress = wait_until('the recording written', lambda: (lambda text: text if
                              f'{frames} / {frames} written to' in text else None)(
            self.browser.evaluate('document.getElementById("record-progress").textContent')))
        recording = self.server.get_json('/api/status')['recording']
        self.assertIn(recording['file'], progress)
        with tifffile.TiffFile(os.path.join(self.server.workdir, recording['file'])) as tiff:
            counters = [stamp_count(page.asarray()[0], STAMP_CELL) for page in tiff.pages]
        self.assertEqual(len(counters), frames)
        jumps = sum(later - earlier - 1 for earlier, later in zip(counters, counters[1:]))
        self.assertEqual(jumps, recording['lost'])
        self.assertEqual(self.browser.evaluate(f'{STATE}.lastError'), '')

    def test_a_change_by_another_viewer_is_named_and_the_pages_own_is_not(self):
        self.open_live_page()
        wait_until('the property panel', lambda: self.browser.evaluate(f'{STATE}.propertiesLoaded'))
        control = 'document.querySelector(\'[data-name="Gamma"]\')'
        self.browser.evaluate(f'(() => {{ const c = {control}; c.value = "150";'
                              ' c.dispatchEvent(new Event("change")); })()')
        wait_until('the page\'s own change', lambda: self.server.get_json(
            '/api/properties/Gamma')['value'] == '150')
        reply = self.server.request('PUT', '/api/properties/Exposure', 12,
                                    headers={'X-Live-Viewer': 'someone-else'})
        self.assertEqual(reply.status, 200)
        notices = wait_until('a notice', lambda: self.browser.evaluate('window.liveViewer.notices'))
        # Others that the write changed (limits, a read-out) may be named too.
        self.assertIn('"Exposure" changed by another viewer', notices)
        self.assertFalse(any('Gamma' in notice for notice in notices), notices)
        marked = self.browser.evaluate(
            'Array.from(document.querySelectorAll(".row.elsewhere")).map(r => r.dataset.property)')
        self.assertIn('Exposure', marked)
        self.assertNotIn('Gamma', marked)
        self.server.request('PUT', '/api/properties/Gamma', 100)

    def page_now(self):
        return self.browser.evaluate('performance.timeOrigin + performance.now()')

    def measure_page(self):
        """Page and camera rates, glass-to-glass times and JPEG sizes over
        the next MEASURE_FRAMES frames the page shows."""
        start = self.page_now()
        count = f'{STATE}.timings.filter((t) => t.shown >= {start}).length'
        wait_until('frames to measure',
                   lambda: self.browser.evaluate(count) >= MEASURE_FRAMES, MEASURE_DEADLINE_S)
        shown = [t for t in self.browser.evaluate(f'{STATE}.timings') if t['shown'] >= start]
        first, last = shown[0], shown[-1]
        # Frames shown over the time they took; the camera's frames over
        # the camera's own count.
        page_fps = (len(shown) - 1) * 1000 / (last['shown'] - first['shown'])
        camera_fps = (last['camera'] - first['camera']) * 1000 / (last['pulled'] - first['pulled'])
        glass = [t['shown'] - t['pulled'] for t in shown]
        kilobytes = statistics.mean(t['bytes'] for t in shown) / 1024
        return page_fps, camera_fps, statistics.median(glass), percentile(glass, 0.99), kilobytes

    def test_page_keeps_up_with_every_model_and_costs_nothing_unwatched(self):
        print('\nmodel               camera fps  page fps  glass-to-glass median / p99 ms'
              '  kB/frame  unwatched CPU %', file=sys.stderr)
        for model in MODELS:
            with self.subTest(model=model):
                try:
                    self.measure_model(model)
                finally:
                    self.tearDown()
                    self.server = self.browser = None

    def measure_model(self, model):
        self.server = LiveServer(ARGS.mmgr_host, '--device', model)
        self.server.wait_for('frames', lambda: self.server.get_json('/api/status')['frame'])
        pid = self.server.process.pid
        before = process_cpu_seconds(pid)
        time.sleep(IDLE_MEASURE_S)
        idle = 100 * (process_cpu_seconds(pid) - before) / IDLE_MEASURE_S
        self.assertEqual(self.server.get_json('/api/status')['encodedFrames'], 0)
        self.browser = DevTools()
        self.browser.open_page(self.server.base + '/')
        wait_until('frames on the page',
                   lambda: self.browser.evaluate(f'{STATE} && {STATE}.framesShown >= 10'))
        page_fps, camera_fps, median, p99, kilobytes = self.measure_page()
        print(f'{model:20s} {camera_fps:9.1f} {page_fps:9.1f} {median:16.0f} / {p99:<5.0f}'
              f' {kilobytes:13.0f} {idle:12.0f}', file=sys.stderr)
        self.assertGreater(page_fps, MIN_RATE_SHARE * min(camera_fps, PAGE_RATE_CAP))
        self.assertLess(median, MAX_MEDIAN_GLASS_MS)
        self.assertLess(p99, MAX_P99_GLASS_MS)
        # Frames are sent at the size shown, not the sensor's.
        delivered = self.browser.evaluate(f'{STATE}.delivered')
        screen = self.browser.evaluate(f'{VIEW}.screenRect()')
        self.assertLessEqual(delivered['width'], round(screen['width']) + 1)

    def test_four_viewers_keep_the_camera_and_the_first_viewer_at_their_rates(self):
        self.open_live_page('--device', FOUR_VIEWERS_MODEL)
        alone = self.measure_page()
        first = self.browser.session
        for _ in range(3):  # three more pages, each with its own frame loop
            target = self.browser.send('Target.createTarget', {'url': self.server.base + '/'},
                                       session=False)
            self.browser.session = self.browser.send(
                'Target.attachToTarget', {'targetId': target['targetId'], 'flatten': True},
                session=False)['sessionId']
            wait_until('frames on another page', lambda: self.browser.evaluate(
                f'!!window.liveState && {STATE}.framesShown >= 3'))
            self.browser.session = first
        page_fps, camera_fps, median, p99, _ = self.measure_page()
        print(f'\n{FOUR_VIEWERS_MODEL}, one viewer: camera {alone[1]:.1f} fps, page '
              f'{alone[0]:.1f} fps; four viewers: camera {camera_fps:.1f} fps, first page '
              f'{page_fps:.1f} fps, glass to glass {median:.0f} / {p99:.0f} ms', file=sys.stderr)
        # Viewers never slow the camera. On a busy machine the four pages
        # share what CPU is left (each still had to show MEASURE_FRAMES
        # frames); the goal for the first one holds on a quiet machine.
        self.assertGreater(camera_fps, MIN_RATE_SHARE * alone[1])
        if GOALS:
            self.assertGreater(page_fps, MIN_RATE_SHARE * min(camera_fps, PAGE_RATE_CAP))
        self.assertLess(median, MAX_MEDIAN_GLASS_MS)

    def test_zoom_beyond_one_to_one_shows_the_frame_pixels_as_squares(self):
        self.open_live_page()
        viewport = self.browser.evaluate(
            '(() => { const r = document.getElementById("viewport").getBoundingClientRect();'
            ' return {width: r.width, height: r.height}; })()')
        # The frame's top left corner at the viewport's, ZOOM screen pixels a frame pixel.
        self.browser.evaluate(f'{VIEW}.zoomTo({ZOOM}, {viewport["width"] / (2 * ZOOM)},'
                              f' {viewport["height"] / (2 * ZOOM)})')
        shown = self.browser.evaluate(f'{VIEW}.imageRect()')
        self.assertEqual((shown['x'], shown['y']), (0, 0))
        self.assertAlmostEqual(shown['width'], viewport['width'] / ZOOM, delta=1)
        # The server sends that part at 1:1, and the page shows it.
        serial = self.browser.evaluate(f'{STATE}.serial')
        delivered = wait_until('the zoomed part', lambda: (lambda d: d if d['serial'] > serial and
                               d['width'] == shown['width'] else None)(
                                   self.browser.evaluate(f'{STATE}.delivered')))
        self.assertEqual(delivered['height'], shown['height'])
        low = self.browser.evaluate(f'{STATE}.timings.at(-1).camera')
        rect = self.browser.evaluate(f'{VIEW}.screenRect()')
        shot = Image.open(io.BytesIO(self.browser.screenshot(
            {'x': rect['x'], 'y': rect['y'], 'width': STAMP_BITS * STAMP_CELL * ZOOM,
             'height': ZOOM}))).convert('L')
        high = self.browser.evaluate(f'{STATE}.timings.at(-1).camera')
        count = stamp_count(list(shot.getdata())[:shot.width], STAMP_CELL * ZOOM)
        self.assertTrue(low <= count <= high, (low, count, high))
        # A frame pixel is a ZOOM x ZOOM square: the same value across each
        # square, where a smoothed enlargement would blend neighbours.
        row = list(shot.getdata())[:shot.width]
        blended = [i for i in range(shot.width) if abs(row[i] - row[i - i % ZOOM]) > 2]
        self.assertEqual(blended, [])
        path = ARGS.zoom_screenshot or os.path.join(self.server.workdir, 'live-zoom.png')
        with open(path, 'wb') as file:
            file.write(self.browser.screenshot())

    def test_two_cameras_show_side_by_side_and_a_hidden_tab_costs_nothing(self):
        self.server = LiveServer(ARGS.mmgr_host, '--device', MONO, '--device', COLOUR)
        self.browser = DevTools()
        self.browser.open_page(self.server.base + '/')
        cameras = 'window.liveCameras'
        page = f'{cameras}.frames[%d].contentWindow'
        wait_until('both cameras\' pages', lambda: self.browser.evaluate(
            f'!!{cameras} && {cameras}.frames.length === 2'))
        # Each frame shows its own camera's frames: its name, its frame size.
        for index, (device, width) in enumerate(((MONO, 2448), (COLOUR, 3840))):
            with self.subTest(camera=device):
                state = f'{page % index}.liveState'
                wait_until('frames of the camera', lambda: self.browser.evaluate(
                    f'!!{state} && {state}.framesShown >= 3 && {state}.propertiesLoaded'))
                self.assertEqual(self.browser.evaluate(
                    f'{page % index}.document.getElementById("device").textContent'), device)
                self.assertEqual(self.browser.evaluate(f'{state}.width'), width)
                self.assertEqual(self.browser.evaluate(f'{state}.lastError'), '')
        # A change another viewer makes to the second camera reaches its
        # frame only (the page's one event stream of every camera).
        reply = self.server.request('PUT', '/cameras/1/api/properties/Gamma', 150,
                                    headers={'X-Live-Viewer': 'someone-else'})
        self.assertEqual(reply.status, 200)
        gamma = f'%s.document.querySelector(\'[data-name="Gamma"]\').value'
        wait_until('the change on the second camera\'s panel', lambda: self.browser.evaluate(
            gamma % (page % 1)) == '150')
        self.assertIn('"Gamma" changed by another viewer',
                      self.browser.evaluate(f'{page % 1}.liveViewer.notices'))
        self.assertEqual(self.browser.evaluate(gamma % (page % 0)), '100')
        self.assertEqual(self.browser.evaluate(f'{page % 0}.liveViewer.notices'), [])
        self.assertEqual(self.server.request('PUT', '/cameras/1/api/properties/Gamma', 100).status,
                         200)
        wait_until('the second camera\'s gamma back', lambda: self.browser.evaluate(
            gamma % (page % 1)) == '100')
        path = ARGS.cameras_screenshot or os.path.join(self.server.workdir, 'live-cameras.png')
        with open(path, 'wb') as file:
            file.write(self.browser.screenshot())

        # In tabs, the camera not shown asks for no frames: nothing is encoded for it.
        self.browser.evaluate('document.getElementById("layout-tabs").click()')
        hidden = f'{page % 1}.liveState'
        wait_until('the second camera at rest', lambda: self.browser.evaluate(
            f'{hidden}.paused && {hidden}.resting'))
        status = '/cameras/1/api/status'
        before = self.server.get_json(status)['encodedFrames']
        shown = self.browser.evaluate(f'{page % 0}.liveState.framesShown')
        time.sleep(IDLE_MEASURE_S)
        self.assertEqual(self.server.get_json(status)['encodedFrames'], before)
        self.assertGreater(self.browser.evaluate(f'{page % 0}.liveState.framesShown'), shown)
        # Its tab shows it again, with new frames.
        self.assertEqual(self.browser.evaluate('location.hash'), '#tabs=0')
        self.browser.evaluate('document.querySelectorAll("#camera-tabs button")[1].click()')
        serial = self.browser.evaluate(f'{hidden}.serial')
        wait_until('new frames of the second camera', lambda: self.browser.evaluate(
            f'!{hidden}.paused && {hidden}.serial > {serial}'))
        self.assertTrue(self.browser.evaluate(f'{page % 0}.liveState.paused'))
        self.assertEqual(self.browser.evaluate('location.hash'), '#tabs=1')

    def test_colour_camera_shows_its_reference_squares_in_their_colours(self):
        self.open_live_page('--device', COLOUR)
        shot = self.image_shot().convert('RGB')
        width, height = shot.size
        # The squares: a side of min(width, height) / 8, half a side from the
        # two nearest edges; red top left, green top right, blue bottom left.
        side = min(width, height) / 8
        centres = {0: (side, side), 1: (width - side, side), 2: (side, height - side)}
        for channel, (x, y) in centres.items():
            box = shot.crop((round(x - side / 4), round(y - side / 4),
                             round(x + side / 4), round(y + side / 4)))
            # Medians: the moving bar or a bead may cross part of the box.
            rgb = [statistics.median(band.getdata()) for band in box.split()]
            others = [v for c, v in enumerate(rgb) if c != channel]
            with self.subTest(square='RGB'[channel], rgb=rgb):
                self.assertGreater(rgb[channel], 100)
                self.assertGreater(rgb[channel], 2 * max(others))


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('mmgr_host')
    parser.add_argument('--screenshot')
    parser.add_argument('--zoom-screenshot')
    parser.add_argument('--cameras-screenshot')
    ARGS, rest = parser.parse_known_args()
    ARGS.mmgr_host = os.path.abspath(ARGS.mmgr_host)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
