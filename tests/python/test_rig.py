"""Several cameras at once: quorvex.Rig's matched sets, free-running and on
the simulated rig's trigger bus, one file per camera, a camera failing while
the others go on, and threads opening, running and closing cameras at once."""
import ctypes
import json
import os
import threading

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
