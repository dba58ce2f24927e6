"""Sequences as iterators of frames, stopping, Ctrl-C, the image buffer, and
recording with mmgr-host's TIFF writer; the interpreter lock while waiting."""
import signal
import subprocess
import sys
import threading
import time

import numpy
import pytest
import tifffile

import quorvex
from conftest import COLOUR

GENEROUS = 60  # seconds: a deadline, never a synchronisation


def wait_until(condition):
    deadline = time.monotonic() + GENEROUS
    while not condition():
        assert time.monotonic() < deadline, "condition not reached"
        time.sleep(0.01)


def test_a_200_frame_sequence_arrives_whole(cam):
    cam["Binning"] = 2
    frames = list(cam.sequence(count=200))
    assert [f.index for f in frames] == list(range(200))
    assert all(isinstance(f, quorvex.Frame) for f in frames)
    assert all(f.shape == (1024, 1224) and f.dtype == numpy.uint8 for f in frames)
    assert all("Quorvex M5 Cool" in f.metadata for f in frames)
    times = [f.time for f in frames]
    assert times == sorted(times) and times[0] >= 0
    assert not cam.sequence_running
    assert cam.snap().shape == (1024, 1224)  # snaps work again afterwards


def test_frames_carry_their_number_time_and_exposure_as_values(cam):
    cam["Binning"] = 4
    cam["Exposure"] = 12.5
    frames = list(cam.sequence(count=4))
    starts = set()
    for i, frame in enumerate(frames):
        meta = frame.metadata
        assert isinstance(meta, str) and "Quorvex M5 Cool" in meta  # the text as before
        assert meta["Camera"] == "Quorvex M5 Cool"
        assert meta["FrameNumber"] == i == frame.index
        assert meta["Exposure-ms"] == 12.5
        assert meta["ElapsedTime-ms"] == pytest.approx(frame.time * 1000, abs=0.001)
        assert set(meta.keys()) >= {"Camera", "FrameNumber", "ElapsedTime-ms", "Exposure-ms",
                                    "StartTime"}
        starts.add(meta.get("StartTime"))
    assert len(starts) == 1 and starts.pop().endswith("Z")
    assert frames[0][:2].metadata == frames[0].metadata  # views keep it


def test_colour_frames_are_rgb_arrays(colour_cam):
    colour_cam["Binning"] = 2
    frames = list(colour_cam.sequence(3))
    assert [f.shape for f in frames] == [(1080, 1920, 3)] * 3
    red_square = frames[0][135, 135]  # inside the red reference square
    assert red_square[0] > 128 and red_square[1] < 16 and red_square[2] < 16


@pytest.mark.parametrize("leave", ["close", "break", "exception"])
def test_leaving_a_sequence_stops_the_camera(cam, leave):
    def consume():
        sequence = cam.sequence(count=100000)
        for frame in sequence:
            assert cam.sequence_running
            if leave == "close":
                sequence.close()
            elif leave == "break":
                break
            else:
                raise RuntimeError("consumer failed")
    if leave == "exception":
        with pytest.raises(RuntimeError):
            consume()
    else:
        consume()
    assert not cam.sequence_running
    assert cam.snap().shape == (2048, 2448)


def test_a_full_image_buffer_ends_the_sequence_with_an_error():
    with quorvex.open(buffer_frames=2) as cam:
        sequence = cam.sequence(count=50)
        wait_until(lambda: not cam.sequence_running)  # the third frame found the buffer full
        with pytest.raises(quorvex.Error, match="image buffer was full after 2 frames"):
            list(sequence)


def test_a_refused_sequence_raises(cam):
    with pytest.raises(quorvex.Error, match="frame count of at least 1"):
        cam.sequence(count=0)
    running = cam.sequence(count=100000)
    with pytest.raises(quorvex.Error) as raised:  # the device refuses a second one
        cam.sequence(count=5)
    assert raised.value.code is not None
    running.close()


# After the first frame the exposure goes to 30 s, so Ctrl-C arrives while
# the iterator waits inside the camera for the next frame.
CTRL_C_SCRIPT = """
import quorvex
with quorvex.open() as cam:
    try:
        for frame in cam.sequence(count=1000000):
            if frame.index == 0:
                cam["Exposure"] = 30000
                print("ready", flush=True)
    except KeyboardInterrupt:
        running = cam.sequence_running
        cam["Exposure"] = 10
        print("interrupted", running, cam.snap().shape, flush=True)
"""

# "ready" once the first pages are in the file, so Ctrl-C arrives while
# record() runs.
RECORD_SCRIPT = """
import os, sys, threading, time, quorvex
path = sys.argv[1]
def announce():
    while not os.path.exists(path) or os.path.getsize(path) < 2 * 612 * 512:
        time.sleep(0.01)
    print("ready", flush=True)
cam = quorvex.open()
cam["Binning"] = 4
threading.Thread(target=announce, daemon=True).start()
try:
    cam.record(path, count=1000000)
except KeyboardInterrupt:
    print("interrupted", cam.sequence_running, flush=True)
"""

EXPOSURE_AFTER_READY = 30  # seconds: an interrupt that waited for the frame took this long


def run_until_ready_then_interrupt(script, *args):
    """Runs `script`, sends SIGINT once it prints "ready"; its output and the
    seconds it took to end after the signal."""
    child = subprocess.Popen([sys.executable, "-c", script, *args], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "ready"
        child.send_signal(signal.SIGINT)
        sent = time.monotonic()
        out, err = child.communicate(timeout=GENEROUS)
        seconds = time.monotonic() - sent
    finally:
        child.kill()
    assert child.returncode == 0, err
    return out.strip(), seconds


def test_ctrl_c_stops_a_sequence_cleanly_while_it_waits_for_a_frame():
    out, seconds = run_until_ready_then_interrupt(CTRL_C_SCRIPT)
    assert out == "interrupted False (2048, 2448)"
    assert seconds < EXPOSURE_AFTER_READY * 2 / 3  # the wait was cut short


def test_record_writes_mmgr_host_pages(tmp_path, colour_cam):
    path = tmp_path / "run.tif"
    colour_cam["Binning"] = 2
    assert colour_cam.record(path, count=5) == 5
    with tifffile.TiffFile(path) as tiff:
        assert len(tiff.pages) == 5
        page = tiff.pages[0]
        assert page.shape == (1080, 1920, 4)  # RGBA, as mmgr-host writes colour
        assert "Quorvex C8 ISP" in page.description
        pixels = page.asarray()
    assert tuple(pixels[135, 135, :3] > 128) == (True, False, False)  # red stays red


@pytest.mark.parametrize("compression", ["none", "deflate"])
def test_record_to_ome_tiff_carries_the_acquisition(tmp_path, colour_cam, compression):
    path = tmp_path / "run.ome.tif"
    colour_cam["Binning"] = 4
    assert colour_cam.record(path, count=4, compression=compression) == 4
    with tifffile.TiffFile(path) as tiff:
        assert tiff.is_ome
        assert tiff.series[0].shape == (4, 540, 960, 3)  # T, Y, X, RGB
        assert 'SizeT="4"' in tiff.ome_metadata
        assert "Quorvex C8 ISP" in tiff.ome_metadata and "PixelType" in tiff.ome_metadata
        pixels = tiff.series[0].asarray()
    assert tuple(pixels[0, 75, 75] > 128) == (True, False, False)  # the red square, RGB


def page_texts(tiff):
    """Each page's own metadata text: the description, or on OME-TIFF pages
    the private frame-text tag (the first description is the OME-XML)."""
    if not tiff.is_ome:
        return [page.description for page in tiff.pages]
    return [page.tags[FRAME_TEXT_TAG].value for page in tiff.pages]


FRAME_TEXT_TAG = 65100


@pytest.mark.parametrize("name", ["run.tif", "run.ome.tif"])
def test_recorded_pages_carry_their_number_time_and_exposure(tmp_path, cam, name):
    path = tmp_path / name
    cam["Binning"] = 4
    cam["Exposure"] = 12.5
    assert cam.record(path, count=3) == 3
    with tifffile.TiffFile(path) as tiff:
        entries = [quorvex.FrameMetadata(text).entries() for text in page_texts(tiff)]
        ome = tiff.ome_metadata if tiff.is_ome else None
    assert [e["FrameNumber"] for e in entries] == [0, 1, 2]
    assert all(e["Exposure-ms"] == 12.5 and e["Camera"] == "Quorvex M5 Cool" for e in entries)
    times = [e["ElapsedTime-ms"] for e in entries]
    assert times == sorted(times) and times[0] >= 0
    assert len({e["StartTime"] for e in entries}) == 1
    if ome is not None:
        assert 'ExposureTime="12.5"' in ome and ome.count("DeltaT=") == 3


def test_record_refuses_an_unknown_compression(cam, tmp_path):
    with pytest.raises(ValueError, match="compression"):
        cam.record(tmp_path / "x.tif", count=1, compression="lzw")


def test_ctrl_c_during_record_keeps_the_frames_written(tmp_path):
    path = tmp_path / "interrupted.tif"
    out, _ = run_until_ready_then_interrupt(RECORD_SCRIPT, str(path))
    assert out == "interrupted False"
    with tifffile.TiffFile(path) as tiff:  # a closed, readable file
        assert len(tiff.pages) >= 1
        assert tiff.pages[0].shape == (512, 612)


def test_record_into_an_unwritable_place_raises(cam, tmp_path):
    with pytest.raises(quorvex.Error, match="the directory .*missing does not exist"):
        cam.record(tmp_path / "missing" / "run.tif", count=3)
    assert not cam.sequence_running


def test_the_interpreter_runs_while_the_camera_waits(cam):
    # A 2 s exposure: the snapping thread waits in the camera without the
    # interpreter lock, so this thread keeps running meanwhile.
    cam["Exposure"] = 2000
    started = threading.Event()
    result = {}

    def snap():
        started.set()
        begin = time.monotonic()
        result["shape"] = cam.snap().shape
        result["seconds"] = time.monotonic() - begin

    worker = threading.Thread(target=snap)
    worker.start()
    started.wait()
    longest_gap, last = 0.0, time.monotonic()
    while worker.is_alive():
        now = time.monotonic()
        longest_gap, last = max(longest_gap, now - last), now
    worker.join()
    assert result["shape"] == (2048, 2448)
    assert result["seconds"] >= 1.9
    assert longest_gap < 1.0  # held lock: one gap as long as the exposure
