"""Several cameras at once: quorvex.Rig's matched sets, free-running and on
the simulated rig's trigger bus, one file per camera, a camera failing while
the others go on, and threads opening, running and closing cameras at once."""
import ctypes
import json
import os
import threading
import xml.etree.ElementTree as ElementTree

import pytest
import tifffile

# Four small M5 cameras whose frames carry the whole time stamp; Right's
# clock a quarter second behind, so frames match only once it is removed.
# Read by the simulated SDK when the first camera opens.
_FRAME = {"resolutions": [[768, 16]]}
os.environ["QUORVEX_SIM_CONFIG"] = json.dumps({
    "noise": False, "timeStamp": True,
    "cameras": [
        {"id": "left", "displayName": "Left", "modelOverrides": _FRAME},
        {"id": "right", "displayName": "Right", "modelOverrides": _FRAME,
         "clock": {"offsetUs": -250000, "driftPpm": 35}},
        {"id": "third", "displayName": "Third", "modelOverrides": _FRAME},
        {"id": "fourth", "displayName": "Fourth", "modelOverrides": _FRAME},
    ]})

import quorvex  # noqa: E402  (after the configuration above)

CAMERAS = ["Left", "Right"]


def _sim():
    """The simulated SDK the module loaded, for its fault switches."""
    path = os.path.join(quorvex.adapter_dir(), "libQuorvex.so")
    return ctypes.CDLL(path, mode=os.RTLD_NOLOAD | os.RTLD_NOW)


@pytest.fixture
def rig_cameras():
    cameras = [quorvex.open(name) for name in CAMERAS]
    for camera in cameras:
        camera["Exposure"] = 2
    yield cameras
    _sim().QvSimClearFaults()
    for camera in cameras:
        camera.close()


def test_triggered_cameras_give_one_complete_set_per_pulse(rig_cameras):
    run = quorvex.Rig(rig_cameras, trigger_rate=20).sets(8)
    assert run.matched_by == "trigger pulse"
    assert (run.complete, run.incomplete) == (8, 0)
    assert all(len(s) == 2 and all(isinstance(f, quorvex.Frame) for f in s) for s in run)
    assert [f.index for f, _ in run] == list(range(8))
    assert run.largest_spread_ms < 3.0  # offsets measured from unevenly delayed arrivals
    assert [c["frames"] for c in run.cameras] == [8, 8]


def test_a_rig_records_one_file_per_camera(rig_cameras, tmp_path):
    for camera in rig_cameras:
        camera["Exposure"] = 20  # a frame period well above the cameras' start skew
    run = quorvex.Rig(rig_cameras).record(tmp_path / "run.tiff", 12)
    assert run.files == [str(tmp_path / "run-Left.tiff"), str(tmp_path / "run-Right.tiff")]
    for file in run.files:
        with tifffile.TiffFile(file) as tiff:
            assert len(tiff.pages) == 12
    assert run.matched_by == "nearest start of exposure"
    assert 2 * run.complete + run.incomplete == 24
    assert run.complete >= 6
    assert run.untimed == 0
    # The files are there now: kept, unless the caller says to replace them.
    with pytest.raises(quorvex.Error, match="exists already.*overwrite=True replaces it"):
        quorvex.Rig(rig_cameras).record(tmp_path / "run.tiff", 2)
    with tifffile.TiffFile(run.files[0]) as tiff:
        assert len(tiff.pages) == 12
    run = quorvex.Rig(rig_cameras).record(tmp_path / "run.tiff", 2, overwrite=True)
    for file in run.files:
        with tifffile.TiffFile(file) as tiff:
            assert len(tiff.pages) == 2


def test_a_rig_records_one_dataset_with_an_image_per_camera(rig_cameras, tmp_path):
    import zarr
    store = tmp_path / "run.ome.zarr"
    run = quorvex.Rig(rig_cameras).record(store, 3, one_dataset=True)
    assert run.files == [str(store / "0"), str(store / "1")]
    root = zarr.open_group(str(store), mode="r")
    assert root["OME"].attrs["series"] == ["0", "1"]
    for k, name in enumerate(CAMERAS):
        assert root[str(k)].attrs["multiscales"][0]["name"] == name
        assert root[str(k)]["0"].shape == (3, 1, 16, 768)
    with pytest.raises(quorvex.Error, match="exists already.*overwrite=True replaces it"):
        quorvex.Rig(rig_cameras).record(store, 1, one_dataset=True)
    with pytest.raises(ValueError, match="NAME.ome.zarr"):
        quorvex.Rig(rig_cameras).record(tmp_path / "run.ome.tif", 1, one_dataset=True)
    assert not (tmp_path / "run.ome.tif").exists()


@pytest.mark.parametrize("policy, left_stopped", [("continue", False), ("stop", True)])
def test_a_failing_camera_is_named_and_the_others_stop_or_go_on(rig_cameras, policy,
                                                                 left_stopped):
    _sim().QvSimSetFault(b"right", b"PullFrame", -1, -1)  # every pull fails: unplugged
    count = 2000 if left_stopped else 20
    with pytest.raises(quorvex.Error, match='camera "Right" failed at') as failure:
        quorvex.Rig(rig_cameras, on_camera_error=policy).sets(count)
    left, right = failure.value.run.cameras
    assert right["failed"] and right["failed_at"] is not None
    assert left["stopped"] == left_stopped
    assert (left["frames"] < count) if left_stopped else (left["frames"] == count)


def test_threads_open_run_and_close_cameras_at_once():
    errors = []

    def cycle(name):
        try:
            for _ in range(3):
                with quorvex.open(name) as camera:
                    camera["Exposure"] = 2
                    assert len(list(camera.sequence(5))) == 5
        except Exception as error:  # reported by the test below
            errors.append((name, error))

    threads = [threading.Thread(target=cycle, args=(name,))
               for name in ["Left", "Right", "Third", "Fourth"]]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    with quorvex.Rig(["Left", "Right", "Third", "Fourth"]) as rig:
        assert [c["frames"] for c in rig.sets(5).cameras] == [5, 5, 5, 5]


# A time-lapse over the rig: one snap per camera at each time point, paced as
# `mmgr-host sequence --every` paces it. Real time; the slack is a loaded
# machine's wake-up delay (tests/python/test_time_lapse.py).
INTERVAL_MS = 200
TIME_POINTS = 4
WAKE_UP_SLACK = 0.4


def assert_on_schedule(times):
    for k, t in enumerate(times):
        assert k * INTERVAL_MS / 1000 <= t <= k * INTERVAL_MS / 1000 + WAKE_UP_SLACK, (k, times)


def test_a_rig_time_lapse_takes_one_complete_set_per_time_point(rig_cameras):
    run = quorvex.Rig(rig_cameras).sets(TIME_POINTS, interval_ms=INTERVAL_MS)
    assert run.matched_by == "time point"
    assert (run.complete, run.incomplete, len(run)) == (TIME_POINTS, 0, TIME_POINTS)
    for k, (left, right) in enumerate(run):
        assert (left.index, right.index) == (k, k)
        assert left.time == right.time  # the time point's, not each camera's own
        # the stamp written with it, in ms to three places
        assert right.metadata["ElapsedTime-ms"] == pytest.approx(1000 * right.time, abs=1e-3)
    assert_on_schedule([left.time for left, _ in run])
    assert [(index, seconds) for index, seconds, _ in run.time_points] == \
        [(k, left.time) for k, (left, _) in enumerate(run)]
    assert all(0 <= jitter <= 1000 * WAKE_UP_SLACK for jitter in run.jitter_ms)
    assert max(spread for _, _, spread in run.time_points) == run.largest_spread_ms
    assert [c["frames"] for c in run.cameras] == [TIME_POINTS, TIME_POINTS]


def test_a_recorded_rig_time_lapse_holds_each_time_point_once_per_file(rig_cameras, tmp_path):
    run = quorvex.Rig(rig_cameras).record(tmp_path / "lapse.ome.tif", TIME_POINTS,
                                          interval_ms=INTERVAL_MS)
    assert list(run) == [(k, k) for k in range(TIME_POINTS)]  # page numbers
    delta_ts = []
    for file in run.files:
        with tifffile.TiffFile(file) as tiff:
            assert len(tiff.pages) == TIME_POINTS
            root = ElementTree.fromstring(tiff.ome_metadata)
        delta_ts.append([float(p.get("DeltaT")) for p in root.iter() if p.tag.endswith("}Plane")])
    left, right = delta_ts
    assert left == right == pytest.approx([seconds for _, seconds, _ in run.time_points])
    assert_on_schedule(left)


# Captures of 100 ms against a 1 ms interval: every time point after the
# first is late, warned of and listed.
def test_late_rig_time_points_warn(rig_cameras):
    for camera in rig_cameras:
        camera["Exposure"] = 100
    with pytest.warns(quorvex.LateWarning, match=r"time point 1 \(0 to 2\) is .* s late"):
        run = quorvex.Rig(rig_cameras).sets(3, interval_ms=1)
    assert [index for index, _ in run.late] == [1, 2]
    assert run.complete == 3


@pytest.mark.parametrize("policy, left_frames", [("continue", 3), ("stop", 1)])
def test_a_camera_failing_in_a_time_lapse_is_named(rig_cameras, policy, left_frames):
    _sim().QvSimSetFault(b"right", b"PullFrame", -1, -1)
    with pytest.raises(quorvex.Error, match='camera "Right" failed at') as failure:
        quorvex.Rig(rig_cameras, on_camera_error=policy).sets(3, interval_ms=INTERVAL_MS)
    left, right = failure.value.run.cameras
    assert right["failed"] and right["frames"] == 0
    assert left["frames"] == left_frames
    assert failure.value.run.incomplete == left_frames


def test_a_time_lapse_is_not_triggered(rig_cameras):
    with pytest.raises(quorvex.Error, match="a trigger rate and a time-lapse"):
        quorvex.Rig(rig_cameras, trigger_rate=20).sets(2, interval_ms=INTERVAL_MS)
