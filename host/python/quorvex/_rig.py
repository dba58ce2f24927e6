"""Several cameras in one experiment: quorvex.Rig."""

import os

from ._errors import Error
from ._metadata import FrameMetadata

from . import _quorvex as _native

_ON_CAMERA_ERROR = ("stop", "continue")


class RigRun:
    """What one run of a Rig came to.

    `sets`: the matched sets in time order, each a tuple with one entry per
    camera (in the rig's order): a Frame (Rig.sets) or the frame's page
    number in that camera's file (Rig.record), None where that camera has no
    frame for the moment. Iterating a RigRun iterates its sets.
    `cameras`: per camera a dict: name, frames, dropped (buffer_full,
    cleared, never_delivered), failed, failure, failed_at (seconds since the
    start), stopped. `complete` / `incomplete`: how many sets hold every
    camera or not; `spreads_ms`: each set's largest difference between its
    frames' starts of exposure; `matched_by`: "trigger pulse" or "nearest
    start of exposure" or "time point"; `untimed`: the frames whose stamp
    carried no time to match them by (each stands alone); `files`:
    Rig.record's file per camera.

    A time-lapse (interval_ms above 0) has one set per time point, each
    frame's `time` being its time point's real start in seconds since the
    start; `time_points` lists them as (index, seconds, spread_ms), the
    spread being how far apart the cameras' captures began; `jitter_ms`
    says per time point how long after k * interval_ms its captures began;
    `late` lists the late time points as (index, seconds late). Other runs
    leave these empty.
    """

    def __init__(self, result, sets, files=(), interval_ms=0.0):
        self.cameras = result["cameras"]
        self.sets = sets
        self.spreads_ms = result["spreads_ms"]
        self.complete = result["complete"]
        self.incomplete = result["incomplete"]
        self.largest_spread_ms = result["largest_spread_ms"]
        self.untimed = result["untimed"]
        self.matched_by = result["matched_by"]
        self.files = list(files)
        self.interval_ms = interval_ms
        self.time_points = list(result.get("time_points", ()))
        self.jitter_ms = [1000.0 * seconds - index * interval_ms
                          for index, seconds, _spread in self.time_points]
        self.late = [(index, seconds) for index, seconds, _text in result.get("late", ())]

    @property
    def failures(self):
        """The cameras that failed, as their dicts."""
        return [camera for camera in self.cameras if camera["failed"]]

    def __iter__(self):
        return iter(self.sets)

    def __len__(self):
        return len(self.sets)


def _frame(item):
    from . import Frame  # the package's Frame; imported late, it imports this module
    pixels, metadata, index, seconds = item
    frame = pixels.view(Frame)
    frame.metadata = FrameMetadata(metadata)
    frame.index = index
    frame.time = seconds
    return frame


class Rig:
    """Several open cameras run as one acquisition.

    Each camera runs its own sequence, its frames drained by a thread of its
    own, and the frames of one moment are matched into a set by the rule
    `mmgr-host sequence --device A --device B` uses: by the trigger pulse
    stamped in the frames when `trigger_rate` (Hz) triggers every camera from
    the simulated rig's trigger bus (each camera's "IO:Trigger Source" is set
    to "Opto-isolated input"), else by the nearest start of exposure once
    each camera's clock offset is removed.

    on_camera_error: "stop" (the default) stops the other cameras when one
    fails, "continue" lets them go on; either way the run raises Error naming
    the camera, with the RigRun as the error's `run`.
    The Rig owns the cameras it opened from device names and closes them
    with close() (or as a context manager); cameras handed in as Camera
    objects stay open.
    """

    def __init__(self, cameras, *, trigger_rate=None, on_camera_error="stop", adapters=None):
        from . import Camera, adapter_dir, open as open_camera
        if on_camera_error not in _ON_CAMERA_ERROR:
            raise ValueError(f"on_camera_error is \"stop\" or \"continue\", not {on_camera_error!r}")
        self._adapters = adapter_dir(adapters)
        self._owned = []
        self.cameras = []
        try:
            for camera in cameras:
                if not isinstance(camera, Camera):
                    camera = open_camera(camera, adapters=self._adapters)
                    self._owned.append(camera)
                self.cameras.append(camera)
        except BaseException:
            self.close()
            raise
        if not self.cameras:
            raise ValueError("a rig needs at least one camera")
        self.trigger_rate = float(trigger_rate or 0.0)
        self.on_camera_error = on_camera_error

    def _run(self, count, interval_ms, paths, compression, overwrite=False, dataset=""):
        natives = [camera._native for camera in self.cameras]
        return _native.run_rig(natives, int(count), float(interval_ms), self.trigger_rate,
                               self._adapters, self.on_camera_error == "continue", paths,
                               compression or "", bool(overwrite), dataset)

    @staticmethod
    def _check(run, result):
        from . import _warn_late  # imported late, the package imports this module
        _warn_late(result.get("late", ()), stacklevel=3)  # the caller of sets() or record()
        failures = run.failures
        if failures:
            first = min(failures, key=lambda camera: camera["failed_at"])
            error = Error(f"camera \"{first['name']}\" failed at {first['failed_at']:.2f} s: "
                          f"{first['failure']}")
            error.run = run
            raise error
        return run

    def sets(self, count, interval_ms=0.0):
        """Runs `count` frames on every camera and returns the RigRun whose
        sets hold the Frames. The frames are kept until the run has ended.

        interval_ms above 0: a time-lapse of `count` time points, paced by
        the host as `mmgr-host sequence --device A --device B --every` paces
        it: at time point k (k * interval_ms from the start) every camera
        snaps at once, on a thread each, and those snaps are the time
        point's set. A time point that could not be kept issues a
        LateWarning (it is still captured, at once). Not with trigger_rate.
        """
        result = self._run(count, interval_ms, [], "")
        frames = [[_frame(item) for item in own] for own in result["frames"]]
        sets = [tuple(None if m is None else frames[c][m] for c, m in enumerate(members))
                for members in result["sets"]]
        return self._check(RigRun(result, sets, interval_ms=float(interval_ms)), result)

    def record(self, path, count, interval_ms=0.0, compression=None, overwrite=False,
               one_dataset=False):
        """Records `count` frames of every camera, one file per camera named
        as mmgr-host names them: NAME-<camera>.EXT for `path` NAME.EXT (the
        format follows the name as in Camera.record). Returns the RigRun,
        its sets holding page numbers and its `files` the files written.
        interval_ms above 0 records a time-lapse as sets() takes it, one page
        per camera and time point. An existing file is replaced only with
        overwrite=True, as in Camera.record.

        one_dataset=True with `path` NAME.ome.zarr: one OME-Zarr store with
        an image per camera (image k in its group "k"), as `mmgr-host
        sequence --one-dataset` writes it; `files` then names the images."""
        path = os.fspath(path)
        if one_dataset:
            result = self._run(count, interval_ms, [], compression, overwrite, dataset=path)
            files = list(result["files"])
        else:
            files = [_native.camera_file_name(path, camera.name) for camera in self.cameras]
            result = self._run(count, interval_ms, files, compression, overwrite)
        return self._check(RigRun(result, list(result["sets"]), files, float(interval_ms)),
                           result)

    def close(self):
        """Closes the cameras the rig opened."""
        for camera in self._owned:
            camera.close()
        self._owned = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
