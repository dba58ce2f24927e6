"""The live view's HTTP API against a running `mmgr-host live` on the
simulated camera: frames, properties, geometry changes around a restart,
events, snap, record, bad input, shutdown.

usage: live_api_test.py MMGR_HOST [unittest arguments]
"""
import base64
import io
import json
import os
import signal
import socket
import subprocess
import time
import sys
import threading
import unittest
import urllib.parse
import xml.etree.ElementTree as ElementTree

import numpy
import tifffile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from live_harness import LiveServer, REQUEST_TIMEOUT_S

MMGR_HOST = None
MONO = 'Quorvex M5 Cool'
COLOUR = 'Quorvex C8 ISP'
JPEG_MAGIC = b'\xff\xd8\xff'
# The regions mmgr-host's and the Python package's tests ask too: every tool
# reports the same applied region in the same words.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support',
                       'region_cases.json'), encoding='utf-8') as _table:
    REGION_TABLE = json.load(_table)


def prop_path(name):
    return '/api/properties/' + urllib.parse.quote(name)


def jpeg_frame_header(jpeg):
    """The frame header of a baseline or progressive JPEG."""
    i = 2
    while i + 4 <= len(jpeg):
        marker, length = jpeg[i + 1], int.from_bytes(jpeg[i + 2:i + 4], 'big')
        if marker in (0xC0, 0xC1, 0xC2):
            return jpeg[i + 4:i + 2 + length]
        i += 2 + length
    raise AssertionError('no frame header in the JPEG')


def jpeg_components(jpeg):
    return jpeg_frame_header(jpeg)[5]


def jpeg_size(jpeg):
    header = jpeg_frame_header(jpeg)
    return int.from_bytes(header[3:5], 'big'), int.from_bytes(header[1:3], 'big')


# The simulator paints each frame's number into the top rows: bit i of it is
# the cell of COUNTER_CELL columns from i * COUNTER_CELL, bright for 1.
COUNTER_BITS = 32
COUNTER_CELL = 4
FRAME_TEXT_TAG = 65100  # an OME-TIFF page's own metadata text
# Frames that may come after a write and still be exposed before it: the
# image buffer's 3, the one the camera exposes and the one the pump holds.
FRAMES_IN_FLIGHT = 5


def frame_counter(pixels):
    row = pixels[0]
    bright = int(row.max()) // 2
    return sum(1 << i for i in range(COUNTER_BITS) if row[i * COUNTER_CELL + 1] > bright)


def page_entries(text):
    """A page text's entries: a JSON object's members, or the tags of the
    module's serialised store ("<count>" LF, then 5 lines a tag: kind, name,
    device, read-only, value), all values as texts."""
    if text.startswith('{'):
        return {name: str(value) for name, value in json.loads(text).items()}
    lines = text.split('\n')
    return {lines[i + 1]: lines[i + 4] for i in range(1, len(lines) - 4, 5)}


def page_texts(tiff):
    if tiff.is_ome:
        return [page.tags[FRAME_TEXT_TAG].value for page in tiff.pages]
    return [page.description for page in tiff.pages]


class MonoCameraTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = LiveServer(MMGR_HOST)

    @classmethod
    def tearDownClass(cls):
        code, out, err = cls.server.stop(signal.SIGINT)
        cls.server.kill()
        # Checked here and not in a test of its own: every test's server use
        # comes first.
        assert code == 0, (code, out, err)
        assert 'live: stopped' in out, out

    def frame(self, after=None):
        path = '/api/frame' if after is None else f'/api/frame?after={after}'
        reply = self.server.request('GET', path)
        self.assertEqual(reply.status, 200, reply.body[:200])
        return reply

    def newest_frame_after(self, serial, predicate=lambda reply: True, deadline_s=30):
        """The first frame newer than `serial` that satisfies `predicate`."""
        state = {'after': serial}

        def next_matching():
            reply = self.server.request('GET', f"/api/frame?after={state['after']}")
            if reply.status != 200:
                return None
            state['after'] = int(reply.headers['X-Frame-Serial'])
            return reply if predicate(reply) else None
        return self.server.wait_for('a matching frame', next_matching, deadline_s)

    def put(self, name, value):
        return self.server.request('PUT', prop_path(name), value)

    def mean_after(self, serial):
        """The histogram mean of a frame newer than `serial` (waits for one)."""
        def newer():
            histogram = self.server.get_json('/api/histogram')
            return histogram if histogram['serial'] > serial else None
        return self.server.wait_for('a newer histogram', newer)['channels'][0]['mean']

    def test_frames_are_jpegs_of_the_frame_size_and_follow_the_stream(self):
        status = self.server.wait_for(
            'the first frame', lambda: self.server.get_json('/api/status')['frame'])
        self.assertEqual(self.server.get_json('/api/status')['device'], MONO)
        first = self.frame()
        self.assertTrue(first.body.startswith(JPEG_MAGIC))
        self.assertEqual(jpeg_components(first.body), 1)
        self.assertEqual(int(first.headers['X-Frame-Width']), status['width'])
        self.assertEqual(int(first.headers['X-Frame-Height']), status['height'])
        serial = int(first.headers['X-Frame-Serial'])
        newer = self.frame(after=serial)
        self.assertGreater(int(newer.headers['X-Frame-Serial']), serial)
        self.assertTrue(self.server.get_json('/api/status')['running'])

    def test_a_view_is_the_part_asked_at_the_size_asked_with_its_timing(self):
        reply = self.server.request('GET', '/api/frame?view=100,50,1224,1024&size=612,600')
        self.assertEqual(reply.status, 200, reply.body[:200])
        self.assertEqual(reply.headers['X-View'], '100,50,1224,1024')
        self.assertEqual(jpeg_size(reply.body), (612, 512))  # the part's aspect
        self.assertEqual(reply.headers['X-Display'], '0,255,1')  # 8 bits, full scale
        self.assertEqual(int(reply.headers['X-Frame-Width']), 2448)  # the whole frame
        # The camera's own count comes from the whole frame, whatever part is shown.
        newer = self.frame(after=int(reply.headers['X-Frame-Serial']))
        self.assertGreater(int(newer.headers['X-Camera-Frame']), int(reply.headers['X-Camera-Frame']))
        pulled_ms = float(reply.headers['X-Frame-Pulled'])
        self.assertLess(abs(time.time() * 1000 - pulled_ms), 5000)
        auto = self.server.request('GET', '/api/frame?auto=1')
        low, high, gamma = auto.headers['X-Display'].split(',')
        self.assertLess(int(low), int(high))
        self.assertEqual(gamma, '1')

    def test_viewers_of_one_frame_share_one_encoding(self):
        serial = int(self.frame().headers['X-Frame-Serial'])
        encoded_before = self.server.get_json('/api/status')['encodedFrames']
        replies = [None] * 6

        def fetch(i):
            replies[i] = self.frame(after=serial)
        threads = [threading.Thread(target=fetch, args=(i,)) for i in range(len(replies))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        served = {reply.headers['X-Frame-Serial'] for reply in replies}
        encoded = self.server.get_json('/api/status')['encodedFrames'] - encoded_before
        # Only this test's viewers fetch frames now: one encoding per frame served.
        self.assertEqual(encoded, len(served))

    def test_histograms_of_newer_frames_encode_nothing(self):
        # A page asks for the histogram beside its frames; each answer is
        # usually of a newer frame than the one shown, and encoding that
        # frame too would halve the page's rate whenever the camera is
        # faster than the page.
        encoded = self.server.get_json('/api/status')['encodedFrames']
        serials = set()
        for _ in range(3):
            serials.add(self.server.get_json('/api/histogram')['serial'])
            self.server.wait_for('a newer frame', lambda: self.server.get_json(
                '/api/status')['frame']['serial'] > max(serials))
        self.assertEqual(len(serials), 3)
        self.assertEqual(self.server.get_json('/api/status')['encodedFrames'], encoded)

    def test_properties_come_in_groups_with_their_controls(self):
        listing = self.server.get_json('/api/properties')
        self.assertEqual(listing['device'], MONO)
        self.assertEqual(listing['groups'], [
            'Exposure and gain', 'Geometry and format', 'Colour', 'Sensor and thermal',
            'I/O and trigger', 'Corrections', 'Camera'])
        by_name = {p['name']: p for p in listing['properties']}
        cases = [  # name, group, kind, read-only, has limits, has allowed values
            ('Exposure', 'Exposure and gain', 'Float', False, True, False),
            ('Binning', 'Geometry and format', 'String', False, False, True),
            ('Gamma', 'Colour', 'Integer', False, True, False),
            ('Temperature', 'Sensor and thermal', 'Float', True, False, False),
            ('IO:Trigger Source', 'I/O and trigger', 'String', False, False, True),
            ('FFCEnable', 'Corrections', 'String', False, False, True),
            ('Model', 'Camera', 'String', True, False, False),
        ]
        for name, group, kind, read_only, limits, allowed in cases:
            with self.subTest(name=name):
                p = by_name[name]
                self.assertEqual((p['group'], p['kind'], p['readOnly']), (group, kind, read_only))
                self.assertEqual(p['limits'] is not None, limits)
                self.assertEqual(bool(p['allowed']), allowed)
        self.assertEqual(self.server.get_json(prop_path('Model'))['value'], MONO)

    def test_exposure_write_brightens_the_frames(self):
        self.assertEqual(self.put('Exposure', 10).status, 200)
        serial = int(self.frame().headers['X-Frame-Serial'])
        # The dim level of a frame exposed at 10 ms: frames still in flight may
        # have been exposed at what an earlier test set (15 ms, against which
        # 30 ms is not twice as bright).
        dim = self.mean_after(serial + FRAMES_IN_FLIGHT)
        reply = self.put('Exposure', 30)
        self.assertEqual(reply.status, 200, reply.body)
        self.assertEqual(float(reply.json()['value']), 30.0)
        # Frames in flight were exposed before the change: wait for one
        # that shows it, whatever the number of them.
        self.server.wait_for('a brighter frame',
                             lambda: self.mean_after(serial) > 2 * dim)
        self.assertEqual(self.put('Exposure', 10).status, 200)

    def test_a_write_reaches_event_listeners(self):
        host, port = urllib.parse.urlsplit(self.server.base).netloc.rsplit(':', 1)
        stream = socket.create_connection((host, int(port)), timeout=REQUEST_TIMEOUT_S)
        try:
            stream.sendall(b'GET /api/events HTTP/1.1\r\nHost: x\r\n\r\n')
            received = b''
            while b': connected' not in received:
                received += stream.recv(4096)
            target = 120 if self.server.get_json(prop_path('Gamma'))['value'] == '150' else 150
            self.assertEqual(self.put('Gamma', target).status, 200)
            while True:
                received += stream.recv(4096)
                events = [json.loads(line[len(b'data: '):]) for line in received.split(b'\n')
                          if line.startswith(b'data: ')]
                if any(e['name'] == 'Gamma' and e['value'] == str(target) for e in events):
                    break
        finally:
            stream.close()
        self.assertEqual(self.put('Gamma', 100).status, 200)

    def test_many_event_streams_leave_the_server_answering(self):
        host, port = urllib.parse.urlsplit(self.server.base).netloc.rsplit(':', 1)
        streams, answers = [], []
        try:
            for _ in range(50):
                stream = socket.create_connection((host, int(port)), timeout=REQUEST_TIMEOUT_S)
                stream.sendall(b'GET /api/events HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n')
                streams.append(stream)
            for stream in streams:  # the first bytes of each answer
                received = b''
                while b'\r\n\r\n' not in received:
                    received += stream.recv(4096)
                answers.append(received.split(b'\r\n', 1)[0])
            started = time.monotonic()
            self.assertIn('running', self.server.get_json('/api/status'))
            self.assertLess(time.monotonic() - started, 2.0)
        finally:
            for stream in streams:
                stream.close()
        served = sum(answer.endswith(b' 200 OK') for answer in answers)
        refused = sum(b' 503 ' in answer for answer in answers)
        self.assertEqual((served, refused), (16, 34), answers)
        # Closed streams give their places back.
        self.server.wait_for('a new event stream served', self.event_stream_is_served)

    def event_stream_is_served(self):
        host, port = urllib.parse.urlsplit(self.server.base).netloc.rsplit(':', 1)
        with socket.create_connection((host, int(port)), timeout=REQUEST_TIMEOUT_S) as stream:
            stream.sendall(b'GET /api/events HTTP/1.1\r\nHost: x\r\n\r\n')
            received = b''
            while b'\r\n' not in received:
                received += stream.recv(4096)
            return received.startswith(b'HTTP/1.1 200')

    def test_geometry_changes_restart_the_sequence(self):
        cases = [  # how, expected frame size, how back
            (lambda: self.put('Binning', '2'), (1224, 1024), lambda: self.put('Binning', '1')),
            (lambda: self.put('Binning', 4), (612, 512), lambda: self.put('Binning', '1')),
            (lambda: self.put('Resolution', '1224 x 1024'), (1224, 1024),
             lambda: self.put('Resolution', '2448 x 2048')),
            (lambda: self.server.request('PUT', '/api/region',
                                         {'x': 0, 'y': 0, 'width': 640, 'height': 480}),
             (640, 480), lambda: self.server.request('DELETE', '/api/region')),
        ]
        for change, size, undo in cases:
            with self.subTest(size=size):
                serial = int(self.frame().headers['X-Frame-Serial'])
                reply = change()
                self.assertEqual(reply.status, 200, reply.body)
                self.newest_frame_after(serial, lambda r: (int(r.headers['X-Frame-Width']),
                                                           int(r.headers['X-Frame-Height'])) == size)
                self.assertTrue(self.server.get_json('/api/status')['running'])
                self.assertEqual(undo().status, 200)
                self.newest_frame_after(serial, lambda r: r.headers['X-Frame-Width'] == '2448')
        self.assertEqual(self.server.get_json(prop_path('Binning'))['value'], '1')

    def test_regions_follow_the_camera_rule_with_the_shared_words(self):
        self.assertEqual(REGION_TABLE['device'], MONO)
        for case in REGION_TABLE['cases']:
            with self.subTest(case['what']):
                self.assertEqual(self.put('Binning', str(case.get('binning', 1))).status, 200)
                before = self.server.get_json('/api/region')
                serial = int(self.frame().headers['X-Frame-Serial'])
                x, y, width, height = case['asked']
                reply = self.server.request('PUT', '/api/region', {
                    'x': x, 'y': y, 'width': width, 'height': height})
                if 'refusal' in case:
                    self.assertEqual((reply.status, reply.json()), (400, {'error': case['refusal']}))
                    self.assertEqual(self.server.get_json('/api/region'), before)
                    continue
                self.assertEqual(reply.status, 200, reply.body)
                applied = dict(zip(('x', 'y', 'width', 'height'), case['applied']))
                self.assertEqual(reply.json(), dict(applied, note=case['note']))
                self.assertEqual(self.server.get_json('/api/status')['region'], applied)
                image = tuple(case['image'])
                self.newest_frame_after(serial, lambda r: (int(r.headers['X-Frame-Width']),
                                                           int(r.headers['X-Frame-Height'])) == image)
        self.assertEqual(self.server.request('DELETE', '/api/region').json()['note'], '')
        self.assertEqual(self.put('Binning', '1').status, 200)
        self.newest_frame_after(0, lambda r: r.headers['X-Frame-Width'] == '2448')

    def test_geometry_pixel_size_is_the_one_an_ome_tiff_records(self):
        sensor_pixel = float(self.server.get_json(prop_path('PixelSize(um)'))['value'])
        for binning, size in ((1, (2448, 2048)), (2, (1224, 1024))):
            with self.subTest(binning=binning):
                self.assertEqual(self.put('Binning', str(binning)).status, 200)
                self.newest_frame_after(0, lambda r: (int(r.headers['X-Frame-Width']),
                                                      int(r.headers['X-Frame-Height'])) == size)
                geometry = self.server.get_json('/api/geometry')
                self.assertEqual(geometry['binFactor'], binning)
                self.assertEqual(geometry['sensor'], {'width': 2448, 'height': 2048})
                self.assertEqual((geometry['frame']['width'], geometry['frame']['height']), size)
                self.assertAlmostEqual(geometry['pixelSizeUm'], sensor_pixel * binning, places=4)
                with tifffile.TiffFile(io.BytesIO(self.server.request('POST', '/api/snap').body)) as tiff:
                    pixels = ElementTree.fromstring(tiff.ome_metadata).find(
                        '{*}Image/{*}Pixels').attrib
                self.assertAlmostEqual(float(pixels['PhysicalSizeX']), geometry['pixelSizeUm'],
                                       places=4)
        self.assertEqual(self.put('Binning', '1').status, 200)

    @unittest.skipIf(os.environ.get('LIVE_INSTRUMENTED') == '1',
                     'an instrumented server takes longer than a frame to serve the mask and a '
                     'snap, so they never meet on one frame (the mask itself is unit-tested)')
    def test_saturation_marks_exactly_the_full_scale_pixels_of_the_frame(self):
        # 30 ms saturates the bright parts of the simulated scene (a few percent).
        self.assertEqual(self.put('Exposure', 30).status, 200)
        try:
            for block in (1, 3):
                with self.subTest(block=block):
                    marks, image = self.saturation_and_snap_of_one_frame(block)
                    full = (1 << marks['bitDepth']) - 1
                    saturated = image >= full
                    self.assertGreater(marks['pixels'], 0)
                    self.assertEqual(marks['pixels'], int(saturated.sum()))
                    bits = numpy.unpackbits(numpy.frombuffer(
                        base64.b64decode(marks['mask']), numpy.uint8))
                    mask = bits.reshape(marks['maskHeight'], -1)[:, :marks['maskWidth']]
                    # A block is marked when any of its pixels is saturated.
                    height, width = saturated.shape
                    padded = numpy.zeros((marks['maskHeight'] * block, marks['maskWidth'] * block),
                                         bool)
                    padded[:height, :width] = saturated
                    expected = padded.reshape(marks['maskHeight'], block,
                                              marks['maskWidth'], block).any(axis=(1, 3))
                    self.assertTrue((mask.astype(bool) == expected).all())
        finally:
            self.assertEqual(self.put('Exposure', 10).status, 200)
        for block in ('0', '65', 'x'):
            with self.subTest(block=block):
                reply = self.server.request('GET', f'/api/saturation?block={block}')
                self.assertEqual(reply.status, 400)
                self.assertIn('"block" must be a number from 1 to 64', reply.json()['error'])

    def saturation_and_snap_of_one_frame(self, block):
        """The saturation mask and a snap of one and the same frame."""
        def same_frame():
            marks = self.server.get_json(f'/api/saturation?block={block}')
            snap = self.server.request('POST', '/api/snap?format=tiff')
            if f'snap-{marks["serial"]}.' not in snap.headers['Content-Disposition']:
                return None
            image = tifffile.imread(io.BytesIO(snap.body))
            # A frame taken before the exposure change has only the bright bar.
            return (marks, image) if marks['pixels'] > 50000 else None
        return self.server.wait_for('a saturated frame', same_frame)

    def test_changes_name_the_viewer_that_made_them(self):
        host, port = urllib.parse.urlsplit(self.server.base).netloc.rsplit(':', 1)
        stream = socket.create_connection((host, int(port)), timeout=REQUEST_TIMEOUT_S)
        received = b''
        pending = []  # (event kind, data) not looked at yet

        def next_event(kind, condition):
            """The first event of `kind` whose data satisfies `condition`."""
            nonlocal received
            while True:
                while pending:
                    got, data = pending.pop(0)
                    if got == kind and condition(data):
                        return data
                received += stream.recv(65536)
                *blocks, received = received.split(b'\n\n')
                for block in blocks:
                    lines = dict(l.split(b': ', 1) for l in block.split(b'\n') if b': ' in l)
                    if b'event' in lines:
                        pending.append((lines[b'event'].decode(), json.loads(lines[b'data'])))
        try:
            stream.sendall(b'GET /api/events HTTP/1.1\r\nHost: x\r\n\r\n')
            while b': connected' not in received:
                received += stream.recv(4096)
            received = received.split(b': connected\n\n', 1)[1]
            # Exposure: the module reports that change itself as well, on
            # its own thread; the change is still the viewer's, every time.
            # (Not above 10 ms, the exposure the other tests start from:
            # frames still in flight afterwards must not be brighter.)
            cases = [  # the property, the values it takes turn about, the header sent, the id named
                ('Gamma', (150, 120), 'viewer-a1', 'viewer-a1'), ('Gamma', (150, 120), '', ''),
                ('Gamma', (150, 120), 'not an id!', '')] + [
                ('Exposure', (9, 10), 'viewer-c3', 'viewer-c3')] * 6
            for name, values, header, named in cases:
                with self.subTest(name=name, header=header):
                    now = float(self.server.get_json(prop_path(name))['value'])
                    target = values[1] if now == values[0] else values[0]
                    reply = self.server.request('PUT', prop_path(name), target,
                                                headers={'X-Live-Viewer': header} if header else {})
                    self.assertEqual(reply.status, 200)
                    event = next_event('property', lambda e: e['name'] == name and
                                       float(e['value']) == target)
                    self.assertEqual(event['changedBy'], named)
            reply = self.server.request('PUT', '/api/region',
                                        {'x': 101, 'y': 51, 'width': 640, 'height': 480},
                                        headers={'X-Live-Viewer': 'viewer-b2'})
            self.assertEqual(reply.status, 200)
            event = next_event('region', lambda e: True)
            applied = reply.json()
            del applied['note']
            self.assertEqual(event, dict(applied, changedBy='viewer-b2'))
            self.assertEqual(self.server.request('DELETE', '/api/region').status, 200)
            self.assertEqual(next_event('region', lambda e: True)['changedBy'], '')
        finally:
            stream.close()
        self.assertEqual(self.put('Gamma', 100).status, 200)
        self.assertEqual(self.put('Exposure', 10).status, 200)

    def test_pixel_values_come_from_the_camera_frame(self):
        frame = self.frame()
        width = int(frame.headers['X-Frame-Width'])
        pixel = self.server.get_json('/api/pixel?x=0&y=600')
        self.assertEqual(len(pixel['values']), 1)
        self.assertTrue(0 <= pixel['values'][0] <= 255)
        reply = self.server.request('GET', f'/api/pixel?x={width}&y=0')
        self.assertEqual(reply.status, 400)
        self.assertIn('outside', reply.json()['error'])

    def test_bad_input_is_refused_with_the_reason(self):
        cases = [  # method, path, raw body, status, words of the reason
            ('PUT', prop_path('NoSuchProperty'), b'1', 404, 'unknown property'),
            ('GET', prop_path('NoSuchProperty'), None, 404, 'unknown property'),
            ('PUT', prop_path('Exposure'), b'1e9', 400, 'out of range'),
            ('PUT', prop_path('Exposure'), b'-1', 400, 'out of range'),
            ('PUT', prop_path('Exposure'), b'"fast"', 400, 'needs a number'),
            ('PUT', prop_path('Gamma'), b'1.5', 400, 'whole number'),
            ('PUT', prop_path('Binning'), b'"9"', 400, 'not an allowed value'),
            ('PUT', prop_path('Model'), b'"X"', 403, 'read-only'),
            ('PUT', prop_path('Exposure'), b'{"value": ', 400, 'not valid JSON'),
            ('PUT', prop_path('Exposure'), b'', 400, 'not valid JSON'),
            ('PUT', prop_path('Exposure'), b'[1]', 400, 'string or number'),
            ('PUT', prop_path('Exposure'), b'x' * 100000, 413, 'too large'),
            ('PUT', '/api/region', b'{"x": -1, "y": 0, "width": 8, "height": 8}', 400, 'unsigned'),
            ('POST', '/api/record', b'{"frames": 0}', 400, 'frames'),
            ('POST', '/api/record', b'{"frames": 2, "name": "../escape"}', 400, 'file name'),
            ('POST', '/api/record', b'{"frames": 2, "name": "/tmp/x"}', 400, 'file name'),
            ('GET', '/api/frame?after=soon', None, 400, 'unsigned'),
            ('GET', '/api/frame?view=0,0,10', None, 400, '"view"'),
            ('GET', '/api/frame?view=0,0,0,10', None, 400, '"view"'),
            ('GET', '/api/frame?size=10,', None, 400, '"size"'),
            ('GET', '/api/frame?max=-1', None, 400, '"max"'),
            ('GET', '/api/frame?gamma=9', None, 400, '"gamma"'),
            ('GET', '/api/frame?auto=yes', None, 400, '"auto"'),
            ('GET', '/api/pixel?x=1', None, 400, 'unsigned'),
            ('GET', '/../../etc/passwd', None, 404, ''),
            ('GET', '/%2e%2e/%2e%2e/etc/passwd', None, 404, ''),
            ('GET', '/live.js/../../etc/passwd', None, 404, ''),
            ('GET', '/CMakeLists.txt', None, 404, 'no such file'),
            ('DELETE', prop_path('Exposure'), None, 404, ''),
        ]
        for method, path, body, status, reason in cases:
            with self.subTest(method=method, path=path[:40], body=(body or b'')[:20]):
                reply = self.server.request(method, path, raw=body)
                self.assertEqual(reply.status, status, reply.body[:200])
                self.assertIn(reason, reply.json()['error'])
        self.assertTrue(self.server.get_json('/api/status')['running'])

    def test_page_files_are_served_from_the_program(self):
        cases = [('/', 'text/html', b'<!doctype html>'), ('/live.js', 'text/javascript', b"'use strict'"),
                 ('/live.css', 'text/css', b'')]
        for path, content_type, start in cases:
            with self.subTest(path=path):
                reply = self.server.request('GET', path)
                self.assertEqual(reply.status, 200)
                self.assertTrue(reply.headers['Content-Type'].startswith(content_type))
                self.assertIn(start, reply.body)

    def test_one_camera_keeps_its_page_at_the_top_and_is_camera_0_too(self):
        top = self.server.request('GET', '/').body
        self.assertIn(b'live.js', top)
        self.assertNotIn(b'cameras.js', top)
        self.assertEqual(self.server.get_json('/api/cameras')['cameras'], [
            {'index': 0, 'name': MONO, 'model': MONO, 'prefix': '/cameras/0/'}])
        self.assertEqual(self.server.get_json('/cameras/0/api/status')['device'], MONO)
        self.assertEqual(self.server.request('GET', '/cameras/1/api/status').status, 404)

    def test_a_snap_says_what_the_camera_counted_and_the_geometry(self):
        self.server.wait_for('a frame', lambda: self.server.get_json('/api/status')['frame'])
        reply = self.server.request('POST', '/api/snap?format=tiff')
        self.assertEqual(reply.status, 200, reply.body[:200])
        with tifffile.TiffFile(io.BytesIO(reply.body)) as tiff:
            page = tiff.pages[0]
            entries = json.loads(page.description)
            height, width = page.shape[:2]
        self.assertGreaterEqual(entries['CameraFrameNumber'], 1)
        self.assertEqual((entries['Width'], entries['Height']), (width, height))
        self.assertIn('ROI-X', entries)
        self.assertEqual(entries['PixelType'], 'GRAY8')

    def test_snap_downloads_the_current_frame_as_ome_tiff_or_tiff(self):
        status = self.server.wait_for(
            'a frame', lambda: self.server.get_json('/api/status')['frame'])
        cases = [('/api/snap', True, '.ome.tif"'), ('/api/snap?format=ome', True, '.ome.tif"'),
                 ('/api/snap?format=tiff', False, '.tiff"')]
        for path, ome, suffix in cases:
            with self.subTest(path=path):
                reply = self.server.request('POST', path)
                self.assertEqual(reply.status, 200, reply.body[:200])
                self.assertEqual(reply.headers['Content-Type'], 'image/tiff')
                self.assertIn('attachment', reply.headers['Content-Disposition'])
                self.assertTrue(reply.headers['Content-Disposition'].endswith(suffix))
                with tifffile.TiffFile(io.BytesIO(reply.body)) as tiff:
                    self.assertEqual(tiff.is_ome, ome)
                    image = tiff.asarray()
                self.assertEqual(image.shape, (status['height'], status['width']))
                self.assertEqual(image.dtype, numpy.uint8)
                self.assertGreater(image.mean(), 10)
        reply = self.server.request('POST', '/api/snap?format=png')
        self.assertEqual(reply.status, 400)
        self.assertIn('ome or tiff', reply.json()['error'])

    def recording_done(self, deadline_s=60):
        return self.server.wait_for('the recording', lambda: (
            lambda r: r if not r['active'] else None)(
                self.server.get_json('/api/status')['recording']), deadline_s)

    def check_stamps(self, entries, numbers):
        """Each page names its frame, the exposure, its time and the start."""
        exposure = float(self.server.get_json(prop_path('Exposure'))['value'])
        self.assertEqual([int(e['FrameNumber']) for e in entries], numbers)
        self.assertTrue(all(e['Camera'] == MONO for e in entries))
        self.assertTrue(all(float(e['Exposure-ms']) == exposure for e in entries))
        times = [float(e['ElapsedTime-ms']) for e in entries]
        self.assertEqual(times, sorted(times))
        self.assertGreaterEqual(times[0], 0)
        self.assertEqual(len({e['StartTime'] for e in entries}), 1)

    def test_a_recording_watched_by_a_viewer_keeps_every_frame_or_names_each_gap(self):
        watching = threading.Event()
        stop = threading.Event()

        def view():
            serial = 0
            while not stop.is_set():
                reply = self.server.request('GET', f'/api/frame?after={serial}')
                if reply.status == 200:
                    serial = int(reply.headers['X-Frame-Serial'])
                    watching.set()
        viewer = threading.Thread(target=view)
        viewer.start()
        try:
            watching.wait(REQUEST_TIMEOUT_S)
            reply = self.server.request('POST', '/api/record', {'frames': 60, 'name': 'watched'})
            self.assertEqual(reply.status, 202, reply.body)
            done = self.recording_done()
        finally:
            stop.set()
            viewer.join()
        self.assertEqual((done['written'], done['error']), (60, ''))
        with tifffile.TiffFile(os.path.join(self.server.workdir, 'watched.tiff')) as tiff:
            counters = [frame_counter(page.asarray()) for page in tiff.pages]
            entries = [page_entries(text) for text in page_texts(tiff)]
        jumps = [{'afterPage': i, 'frames': later - earlier - 1}
                 for i, (earlier, later) in enumerate(zip(counters, counters[1:]), start=1)
                 if later != earlier + 1]
        self.assertEqual([{'afterPage': g['afterPage'], 'frames': g['frames']}
                          for g in done['gaps']], jumps)
        self.assertEqual(done['lost'], sum(jump['frames'] for jump in jumps))
        self.check_stamps(entries, [counter - counters[0] for counter in counters])

    def test_snaps_and_ome_recordings_carry_the_stamps_and_the_acquisition(self):
        frame = self.server.wait_for('a frame', lambda: self.server.get_json('/api/status')['frame'])
        # Each page's exposure is checked against the property: the snaps are
        # of frames exposed after an earlier test's change back to 10 ms.
        self.server.wait_for('frames exposed now', lambda: self.server.get_json(
            '/api/status')['frame']['serial'] > frame['serial'] + FRAMES_IN_FLIGHT)
        files = {}
        for fmt in ('ome', 'tiff'):
            reply = self.server.request('POST', f'/api/snap?format={fmt}')
            self.assertEqual(reply.status, 200, reply.body[:200])
            files['snap ' + fmt] = (io.BytesIO(reply.body), 1)
        reply = self.server.request('POST', '/api/record', {'frames': 3, 'name': 'stamped.ome.tif'})
        self.assertEqual(reply.status, 202, reply.body)
        self.assertEqual(self.recording_done()['written'], 3)
        files['recording'] = (os.path.join(self.server.workdir, 'stamped.ome.tif'), 3)
        for what, (source, pages) in files.items():
            with self.subTest(what), tifffile.TiffFile(source) as tiff:
                entries = [page_entries(text) for text in page_texts(tiff)]
                ome = tiff.ome_metadata if tiff.is_ome else None
                self.check_stamps(entries, list(range(pages)))
                if ome is not None:
                    self.assertEqual(ome.count('DeltaT='), pages)
                    self.assertEqual(ome.count('ExposureTime='), pages)
                    self.assertIn('AcquisitionDate', ome)
                    self.assertIn('MapAnnotation', ome)

    def test_record_writes_frames_to_a_server_file(self):
        reply = self.server.request('POST', '/api/record', {'frames': 5, 'name': 'five'})
        self.assertEqual(reply.status, 202, reply.body)
        path = reply.json()['file']
        self.assertTrue(path.endswith('/five.tiff'), path)
        done = self.server.wait_for('the recording', lambda: (
            lambda r: r if not r['active'] else None)(self.server.get_json('/api/status')['recording']))
        self.assertEqual((done['written'], done['frames'], done['error']), (5, 5, ''))
        with tifffile.TiffFile(os.path.join(self.server.workdir, 'five.tiff')) as tiff:
            self.assertEqual(len(tiff.pages), 5)
        reply = self.server.request('POST', '/api/record', {'frames': 3, 'name': 'three.ome.tif'})
        self.assertEqual(reply.status, 202, reply.body)
        self.server.wait_for('the OME recording', lambda: (
            lambda r: r['written'] == 3 and not r['active'])(
                self.server.get_json('/api/status')['recording']))
        with tifffile.TiffFile(os.path.join(self.server.workdir, 'three.ome.tif')) as tiff:
            self.assertTrue(tiff.is_ome)
            self.assertEqual(tiff.series[0].shape[0], 3)
        again = self.server.request('POST', '/api/record', {'frames': 5, 'name': 'five.tiff'})
        self.assertEqual(again.status, 409)
        self.assertIn('exists', again.json()['error'])
        long_one = self.server.request('POST', '/api/record', {'frames': 60, 'name': 'long'})
        self.assertEqual(long_one.status, 202)
        busy = self.server.request('POST', '/api/record', {'frames': 1, 'name': 'other'})
        self.assertEqual(busy.status, 409)
        self.assertIn('running', busy.json()['error'])
        self.server.wait_for('the long recording', lambda: (
            lambda r: r['written'] == 60 and not r['active'])(
                self.server.get_json('/api/status')['recording']), deadline_s=120)


class TwoCamerasTest(unittest.TestCase):
    """Two cameras of the simulated rig, each named apart from its model:
    one server, each camera under its own prefix, the first one also at the
    top. Bound beyond loopback, so every request here carries the token,
    and the token guards every prefix."""
    # index, device name, model, frame size, JPEG components
    CAMERAS = [(0, 'Left', MONO, (2448, 2048), 1), (1, 'Right', COLOUR, (3840, 2160), 3)]

    @classmethod
    def setUpClass(cls):
        rig = {'cameras': [{'displayName': name, 'model': model}
                           for _, name, model, _, _ in cls.CAMERAS]}
        os.environ['QUORVEX_SIM_CONFIG'] = json.dumps(rig)
        try:
            cls.server = LiveServer(MMGR_HOST, '--bind', '0.0.0.0', '--device', 'Left',
                                    '--device', 'Right')
        finally:
            del os.environ['QUORVEX_SIM_CONFIG']

    @classmethod
    def tearDownClass(cls):
        code, out, err = cls.server.stop(signal.SIGINT)
        cls.server.kill()
        assert code == 0, (code, out, err)
        assert 'live: stopped' in out, out
        assert 'can see and control the cameras' in err, err

    def prefix(self, index):
        return f'/cameras/{index}'

    def test_the_cameras_are_listed_with_their_prefixes(self):
        self.assertTrue(self.server.first_line.startswith('live: Left, Right on http://'),
                        self.server.first_line)
        self.assertEqual(self.server.get_json('/api/cameras'), {'cameras': [
            {'index': index, 'name': name, 'model': model, 'prefix': f'/cameras/{index}/'}
            for index, name, model, _, _ in self.CAMERAS]})
        # The top page shows them all; each camera's page is its own, with
        # its files beside it; a prefix without its "/" is sent to it.
        self.assertIn(b'cameras.js', self.server.request('GET', '/').body)
        for index, _, _, _, _ in self.CAMERAS:
            with self.subTest(camera=index):
                self.assertIn(b'live.js', self.server.request('GET', self.prefix(index) + '/').body)
                self.assertEqual(self.server.request('GET', self.prefix(index) + '/live.js').status,
                                 200)
                moved = self.server.request('GET', self.prefix(index))
                self.assertEqual(moved.status, 200)  # urllib follows the redirect
                self.assertIn(b'live.js', moved.body)
        for path in ('/cameras/2/', '/cameras/2/api/status', '/cameras/2', '/cameras/x/api/status'):
            with self.subTest(path=path):
                reply = self.server.request('GET', path)
                self.assertEqual(reply.status, 404)
                self.assertIn('error', reply.json())

    def test_each_prefix_serves_its_own_cameras_frames(self):
        # The top's API is the first camera's.
        top = ('top',) + self.CAMERAS[0][1:]
        for index, device, _, size, components in self.CAMERAS + [top]:
            api = '/api' if index == 'top' else self.prefix(index) + '/api'
            with self.subTest(camera=index):
                status = self.server.wait_for('a frame', lambda: (
                    lambda s: s if s['frame'] else None)(self.server.get_json(api + '/status')))
                self.assertEqual(status['device'], device)
                self.assertEqual((status['frame']['width'], status['frame']['height']), size)
                first = self.server.request('GET', api + '/frame')
                self.assertEqual(first.status, 200)
                self.assertEqual(jpeg_components(first.body), components)
                self.assertEqual((int(first.headers['X-Frame-Width']),
                                  int(first.headers['X-Frame-Height'])), size)
                # The camera's own count, read out of each frame's stamp, runs
                # on from frame to frame of this camera.
                # (204: none newer within the server's wait; the colour camera
                # in an instrumented build makes a frame every few seconds.)
                newer = self.server.wait_for('a newer frame', lambda: (
                    lambda r: r if r.status == 200 else None)(self.server.request(
                        'GET', f"{api}/frame?after={first.headers['X-Frame-Serial']}")))
                self.assertGreater(int(newer.headers['X-Camera-Frame']),
                                   int(first.headers['X-Camera-Frame']))
                snap = self.server.request('POST', api + '/snap?format=tiff')
                self.assertEqual(snap.status, 200)
                self.assertRegex(snap.headers['Content-Disposition'],
                                 rf'filename="snap-\d+-{device}\.tiff"')
                with tifffile.TiffFile(io.BytesIO(snap.body)) as tiff:
                    pixels = tiff.pages[0].asarray()
                    self.assertEqual(json.loads(tiff.pages[0].description)['Camera'], device)
                self.assertEqual((pixels.shape[1], pixels.shape[0]), size)
                self.assertEqual(pixels.ndim, 2 if components == 1 else 3)

    def event_stream(self, api):
        """An open event stream of `api` and what it sent past its greeting."""
        host, port = urllib.parse.urlsplit(self.server.base).netloc.rsplit(':', 1)
        stream = socket.create_connection((host, int(port)), timeout=REQUEST_TIMEOUT_S)
        stream.sendall(f'GET {api}/events HTTP/1.1\r\nHost: x\r\n'
                       f'X-Live-Token: {self.server.token}\r\n\r\n'.encode())
        received = b''
        while b': connected' not in received:
            received += stream.recv(4096)
        return [stream, received.split(b': connected\n\n', 1)[1]]

    def first_change_of(self, stream, name, camera=None):
        """The value of the first "property" event about `name` (of camera
        `camera`, in the stream of every camera) the stream has sent."""
        deadline = time.monotonic() + REQUEST_TIMEOUT_S  # keep-alives come every second
        while time.monotonic() < deadline:
            for line in stream[1].split(b'\n'):
                if not line.startswith(b'data: '):
                    continue
                data = json.loads(line[6:])
                if data['name'] == name and data.get('camera') == camera:
                    return data['value']
            stream[1] += stream[0].recv(65536)
        raise AssertionError(f'no change of "{name}" in the event stream')

    def test_a_write_to_one_camera_changes_only_that_camera(self):
        # Each camera's write, each the other's value: a write or an event
        # that reached the wrong camera shows as the other camera's value.
        writes = [(1, '150'), (0, '120')]
        streams = {index: self.event_stream(self.prefix(index) + '/api') for index, _ in writes}
        every = self.event_stream('/api/cameras')
        try:
            for index, value in writes:
                with self.subTest(camera=index):
                    path = f'{self.prefix(index)}{prop_path("Gamma")}'
                    reply = self.server.request('PUT', path, int(value))
                    self.assertEqual(reply.status, 200)
                    self.assertEqual(reply.json()['value'], value)
            for index, value in writes:
                with self.subTest(camera=index):
                    self.assertEqual(self.server.get_json(
                        f'{self.prefix(index)}{prop_path("Gamma")}')['value'], value)
                    self.assertEqual(self.first_change_of(streams[index], 'Gamma'), value)
                    self.assertEqual(self.first_change_of(every, 'Gamma', camera=index), value)
            self.assertEqual(self.server.get_json(prop_path('Gamma'))['value'], '120')
        finally:
            for stream, _ in [*streams.values(), every]:
                stream.close()
            for index, _ in writes:
                self.server.request('PUT', f'{self.prefix(index)}{prop_path("Gamma")}', 100)

    def test_recordings_of_both_cameras_started_together_get_files_of_their_own(self):
        replies = {}

        def record(index):
            replies[index] = self.server.request('POST', f'{self.prefix(index)}/api/record',
                                                 {'frames': 2})
        threads = [threading.Thread(target=record, args=(index,)) for index, *_ in self.CAMERAS]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for index, name, _, size, _ in self.CAMERAS:
            with self.subTest(camera=name):
                self.assertEqual(replies[index].status, 202, replies[index].body)
                self.assertRegex(replies[index].json()['file'], rf'/live-\d{{8}}-\d{{6}}-{name}\.tiff$')
                status = f'{self.prefix(index)}/api/status'
                self.server.wait_for('the recording', lambda: (
                    lambda r: r['written'] == 2 and not r['active'])(
                        self.server.get_json(status)['recording']))
                path = os.path.join(self.server.workdir, replies[index].json()['file'])
                with tifffile.TiffFile(path) as tiff:
                    self.assertEqual(len(tiff.pages), 2)
                    self.assertEqual(tiff.pages[0].shape[1::-1], size)

    def test_every_prefix_needs_the_token(self):
        for path in ('/', '/api/cameras', '/cameras/1/', '/cameras/1/api/status',
                     '/cameras/1/live.js'):
            with self.subTest(path=path):
                self.assertEqual(self.server.request('GET', path, token=None).status, 403)
        refused = self.server.request('PUT', f'/cameras/1{prop_path("Exposure")}', 20, token=None)
        self.assertEqual(refused.status, 403)
        self.assertEqual(self.server.get_json(f'/cameras/1{prop_path("Exposure")}')['value'],
                         '10.0000')


class OtherServersTest(unittest.TestCase):
    def test_colour_frames_have_three_channels(self):
        server = LiveServer(MMGR_HOST, '--device', COLOUR)
        try:
            frame = server.wait_for('a colour frame', lambda: (
                lambda r: r if r.status == 200 else None)(server.request('GET', '/api/frame')))
            self.assertEqual(jpeg_components(frame.body), 3)
            histogram = server.get_json('/api/histogram')
            self.assertEqual([c['name'] for c in histogram['channels']], ['red', 'green', 'blue'])
            # The top-left reference square is pure red.
            pixel = server.get_json('/api/pixel?x=%d&y=%d' % (histogram['width'] // 16 + 2,
                                                               histogram['height'] // 16 + 2))
            self.assertEqual(len(pixel['values']), 3)
            red, green, blue = pixel['values']
            self.assertGreater(red, 200)
            self.assertLess(max(green, blue), 60)
            self.assertIn('Colour', [p['group'] for p in
                                     server.get_json('/api/properties')['properties']
                                     if p['name'] == 'Saturation'])
        finally:
            code, out, _ = server.stop(signal.SIGTERM)
            server.kill()
        self.assertEqual(code, 0)
        self.assertIn('live: stopped', out)

    def test_an_address_beyond_loopback_needs_the_printed_token(self):
        server = LiveServer(MMGR_HOST, '--bind', '0.0.0.0')
        try:
            self.assertIn('http://0.0.0.0:', server.first_line)
            self.assertRegex(server.token, '^[0-9a-f]{32}$')
            # Without the token, or with another, nothing is served and
            # nothing is changed.
            for headers in ({}, {'X-Live-Token': '0' * 32}):
                for method, path, body in (('GET', '/', None), ('GET', '/api/frame', None),
                                           ('PUT', '/api/properties/Exposure', 20)):
                    with self.subTest(method=method, path=path, headers=headers):
                        reply = server.request(method, path, body, token=None, headers=headers)
                        self.assertEqual(reply.status, 403)
                        self.assertIn('token', reply.json()['error'])
            self.assertEqual(server.get_json('/api/properties/Exposure')['value'], '10.0000')
            # The page's address gives the browser the token as a cookie,
            # which then opens the API.
            page = server.request('GET', '/?token=' + server.token, token=None)
            self.assertEqual(page.status, 200)
            cookie = page.headers['Set-Cookie'].split(';', 1)[0]
            self.assertEqual(cookie, 'live_token=' + server.token)
            status = server.request('GET', '/api/status', token=None, headers={'Cookie': cookie})
            self.assertEqual(status.status, 200)
        finally:
            code, _, err = server.stop(signal.SIGINT)
            server.kill()
        self.assertEqual(code, 0)
        self.assertIn('warning', err)
        self.assertIn('not a loopback address', err)

    def test_an_unknown_device_ends_with_its_reason(self):
        cases = [  # the devices, the exit code, the reason
            (['Nope'], 4, 'unknown device "Nope"'),
            ([MONO, 'Nope'], 4, 'camera "Nope": unknown device "Nope"'),
            ([MONO, MONO], 2, f'--device "{MONO}" is given twice'),
        ]
        for devices, code, reason in cases:
            with self.subTest(devices=devices):
                arguments = [a for device in devices for a in ('--device', device)]
                result = subprocess.run([MMGR_HOST, 'live', '--port', '0', *arguments],
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, code)
                self.assertIn(reason, result.stderr)
                self.assertNotIn('live:', result.stdout)


if __name__ == '__main__':
    MMGR_HOST = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
