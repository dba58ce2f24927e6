"""Time-lapse from Python: sequence() and record() with interval_ms pace the
frames on the host, by the same rule as `mmgr-host sequence --interval`.
Timed on the real clock; the bounds hold on a busy 2-core machine (a frame is
never early, and late only by a scheduler's delay)."""
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

import pytest
import tifffile

import quorvex

INTERVAL_MS = 200
FRAMES = 5
# Seconds a frame may begin after its time point on a loaded machine (a CI
# run has other tests on both cores: 0.15 s was passed one run in a few). The
# schedule's arithmetic itself (time points from the start, not accumulated
# waits) is checked exactly on a driven clock by the host's TimeLapseTest.
WAKE_UP_SLACK = 0.4


def assert_on_schedule(times):
    for k, t in enumerate(times):
        assert k * INTERVAL_MS / 1000 <= t <= k * INTERVAL_MS / 1000 + WAKE_UP_SLACK, (k, times)


def test_a_time_lapse_sequence_takes_a_frame_at_each_time_point(cam):
    cam["Binning"] = 4  # small frames: a capture stays short on a loaded machine
    started = time.monotonic()
    frames = list(cam.sequence(FRAMES, interval_ms=INTERVAL_MS))
    seconds = time.monotonic() - started
    assert (FRAMES - 1) * INTERVAL_MS / 1000 <= seconds < (FRAMES - 1) * INTERVAL_MS / 1000 + 1
    assert [f.index for f in frames] == list(range(FRAMES))
    assert_on_schedule([f.time for f in frames])
    assert all('"Camera":"Quorvex M5 Cool"' in f.metadata for f in frames)
    assert frames[0].shape == (512, 612)


def test_a_recorded_time_lapse_holds_the_real_times(cam, tmp_path):
    path = tmp_path / "lapse.ome.tif"
    cam["Binning"] = 4
    assert cam.record(path, FRAMES, interval_ms=INTERVAL_MS) == FRAMES
    with tifffile.TiffFile(path) as tiff:
        assert len(tiff.pages) == FRAMES
        root = ElementTree.fromstring(tiff.ome_metadata)
    planes = [p for p in root.iter() if p.tag.endswith("}Plane")]
    assert_on_schedule([float(p.get("DeltaT")) for p in planes])


# Captures of 500 ms against a 1 ms interval: every time point after the
# first is late, and each says so.
def test_late_time_points_warn(cam, tmp_path):
    cam["AutoExposure"] = "OFF"
    cam["Exposure"] = 500
    with pytest.warns(quorvex.LateWarning, match=r"time point 1 \(0 to 2\) is .* s late"):
        sequence = cam.sequence(3, interval_ms=1)
        list(sequence)
    assert [index for index, _ in sequence.late] == [1, 2]
    with pytest.warns(quorvex.LateWarning) as recorded:
        cam.record(tmp_path / "late.tif", 3, interval_ms=1)
    assert len(recorded) == 2


# "ready" after the first frame, so Ctrl-C arrives while record() waits for
# the next time point, a minute away.
RECORD_SCRIPT = """
import os, sys, threading, time, quorvex
path = sys.argv[1]
def announce():
    while not os.path.exists(path) or os.path.getsize(path) < 612 * 512:
        time.sleep(0.01)
    print("ready", flush=True)
cam = quorvex.open()
cam["Binning"] = 4
threading.Thread(target=announce, daemon=True).start()
try:
    cam.record(path, count=10, interval_ms=60000)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""


def test_ctrl_c_ends_a_recorded_time_lapse_with_the_frames_so_far(tmp_path):
    path = tmp_path / "interrupted.tif"
    child = subprocess.Popen([sys.executable, "-c", RECORD_SCRIPT, str(path)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "ready"
        child.send_signal(signal.SIGINT)
        sent = time.monotonic()
        out, err = child.communicate(timeout=60)
        seconds = time.monotonic() - sent
    finally:
        child.kill()
    assert child.returncode == 0, err
    assert out.strip() == "interrupted"
    assert seconds < 30  # not the minute to the next time point
    with tifffile.TiffFile(path) as tiff:
        assert len(tiff.pages) == 1
