"""Starts `mmgr-host live` on a free loopback port and talks to it.

Shared by the API test and the browser test. Requests bypass any proxy the
environment names: the server is on this machine's loopback only.
"""
import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

START_DEADLINE_S = 60     # module load, camera initialisation, first bind
STOP_DEADLINE_S = 60      # SIGINT to exit: server, sequence and camera stopped
REQUEST_TIMEOUT_S = 30

_opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class Reply:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body

    def json(self):
        return json.loads(self.body)


class LiveServer:
    """One `mmgr-host live --port 0` in a fresh working directory."""

    def __init__(self, mmgr_host, *extra):
        self.workdir = tempfile.mkdtemp(prefix='live-test-')
        self.process = subprocess.Popen(
            [os.path.abspath(mmgr_host), 'live', '--port', '0', *extra], cwd=self.workdir,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.first_line = self._read_first_line()
        # "live: <device> on http://127.0.0.1:PORT/", with "?token=T" when
        # the address is not loopback.
        url = self.first_line.split(' on ', 1)[1]
        address, _, token = url.partition('/?token=')
        self.base = address.rstrip('/')
        self.token = token or None
        self.page_url = url
        self.stopped_output = None

    def _read_first_line(self):
        deadline = time.monotonic() + START_DEADLINE_S
        line = b''
        while not line.endswith(b'\n'):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([self.process.stdout], [], [], max(left, 0))
            if not ready:
                self.process.kill()
                raise AssertionError('mmgr-host live did not start in time')
            chunk = os.read(self.process.stdout.fileno(), 1)
            if not chunk:
                err = self.process.stderr.read().decode(errors='replace')
                raise AssertionError(f'mmgr-host live ended at start: {err}')
            line += chunk
        return line.decode().strip()

    def request(self, method, path, body=None, raw=None, timeout=REQUEST_TIMEOUT_S,
                token='server', headers=None):
        """`token`: the server's own (default), or None to send none."""
        data = raw if raw is not None else (None if body is None else json.dumps(body).encode())
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers=headers or {})
        token = self.token if token == 'server' else token
        if token:
            req.add_header('X-Live-Token', token)
        if data is not None:
            req.add_header('Content-Type', 'application/json')
        try:
            with _opener.open(req, timeout=timeout) as response:
                return Reply(response.status, response.headers, response.read())
        except urllib.error.HTTPError as error:
            return Reply(error.code, error.headers, error.read())

    def get_json(self, path):
        reply = self.request('GET', path)
        assert reply.status == 200, (path, reply.status, reply.body)
        return reply.json()

    def wait_for(self, what, condition, deadline_s=30):
        """Polls `condition` (returning a value or None) until it gives a value."""
        deadline = time.monotonic() + deadline_s
        while True:
            value = condition()
            if value is not None and value is not False:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f'timed out waiting for {what}')
            time.sleep(0.05)

    def stop(self, sig=signal.SIGINT):
        """Signals the server and returns (exit code, stdout, stderr)."""
        if self.stopped_output is None:
            self.process.send_signal(sig)
            out, err = self.process.communicate(timeout=STOP_DEADLINE_S)
            self.stopped_output = (self.process.returncode, out.decode(), err.decode())
        return self.stopped_output

    def kill(self):
        """Ends the server if it still runs and removes its working
        directory (its recordings and snaps: hundreds of MB a run)."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.workdir, ignore_errors=True)
