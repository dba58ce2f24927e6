"""Quorvex cameras from Python.

    import quorvex
    with quorvex.open() as cam:            # the first camera; quorvex.devices() lists them
        cam["Exposure"] = 20               # properties as a mapping, typed values
        img = cam.snap()                   # (H, W) uint8/uint16, colour (H, W, 3) RGB
        for frame in cam.sequence(count=100):
            print(frame.index, frame.metadata["ElapsedTime-ms"], frame.mean())
        cam.record("run.tif", count=500)   # the same TIFF pages as mmgr-host
        cam.region = (100, 200, 640, 480)  # cam.region: the one applied; None: full frame

The camera is driven through the Quorvex device-adapter module exactly as
mmgr-host drives it. The module is found in the adapter directory given to
open() or devices(), else in $QUORVEX_ADAPTERS, else where this package was
built or installed. See docs/python.md.
"""

import atexit
import collections
import collections.abc
import numbers
import os
import warnings
import weakref

import numpy

from . import _config

try:
    from . import _quorvex as _native
except ImportError as _missing:  # a package copied without its extension, or never built
    raise ImportError(
        "quorvex: the extension module _quorvex is missing from "
        f"{os.path.dirname(os.path.abspath(__file__))}; in a build tree, build it with "
        "`cmake --build build --target _quorvex` (scripts/demo.sh does)") from _missing
from ._errors import Error
from ._metadata import FrameMetadata
from ._rig import Rig, RigRun

__version__ = _config.VERSION
__all__ = ["Camera", "Device", "Error", "Frame", "FrameGapWarning", "FrameMetadata", "LateWarning",
           "Property", "Region", "RegionWarning", "Rig", "RigRun", "Sequence", "adapter_dir",
           "devices", "open"]

# The host's property kind codes.
_KIND_NAMES = {1: "string", 2: "float", 3: "integer"}

# Host device-type code of a camera.
CAMERA_TYPE = 2

# Image buffer between the camera and Python: frames queued while Python is
# busy. A full buffer ends a sequence with an Error, it never drops frames.
DEFAULT_BUFFER_MB = 512

# Cameras still open when the interpreter exits are shut down before it tears
# itself down, so no camera thread outlives the objects it reports to.
_open_cameras = weakref.WeakSet()


@atexit.register
def _close_open_cameras():
    for camera in list(_open_cameras):
        camera.close()


class LateWarning(RuntimeWarning):
    """A time point of a time-lapse that could not be kept: its frame was
    captured late (the previous capture took longer than the interval, or the
    machine was busy)."""


def _warn_late(late_entries, stacklevel):
    """One LateWarning per (index, seconds, text), pointing `stacklevel` frames up."""
    for _index, _seconds, text in late_entries:
        warnings.warn(text, LateWarning, stacklevel=stacklevel + 1)


class FrameGapWarning(RuntimeWarning):
    """Frames the camera produced and nobody received: the message says how
    many, after which frame, and why ("camera dropped", "host buffer full",
    "writer too slow")."""


def _warn_gaps(gap_entries, stacklevel):
    """One FrameGapWarning per (after, frames, cause, text), `stacklevel` frames up."""
    for _after, _frames, _cause, text in gap_entries:
        warnings.warn(text, FrameGapWarning, stacklevel=stacklevel + 1)


Device = collections.namedtuple("Device", "name type description")
Device.__doc__ = "A device the module offers; type 2 is a camera."


Region = collections.namedtuple("Region", "x y width height")
Region.__doc__ = ("A region of interest in pixels of the sensor at the current "
                  "\"Resolution\", before binning.")

# The largest number a region's coordinate may be (the device's unsigned 32 bits).
_REGION_NUMBER_MAX = 2**32 - 1


class RegionWarning(UserWarning):
    """The camera applied another region than the one asked (the message says which)."""


def _region_numbers(value):
    """Four whole numbers x, y, width, height from a region given as any 4-sequence."""
    numbers_ = tuple(value)
    if len(numbers_) != 4 or not all(
            isinstance(n, numbers.Integral) and not isinstance(n, bool) for n in numbers_):
        raise TypeError("a region is four whole numbers (x, y, width, height)")
    if not all(0 <= n <= _REGION_NUMBER_MAX for n in numbers_):
        raise ValueError(f"a region's numbers lie from 0 to {_REGION_NUMBER_MAX}: {numbers_}")
    return tuple(int(n) for n in numbers_)


def adapter_dir(adapters=None):
    """The adapter directory used: `adapters`, else $QUORVEX_ADAPTERS, else the default."""
    if adapters:
        return os.fspath(adapters)
    return os.environ.get(_native.ADAPTER_DIR_VARIABLE) or _config.ADAPTER_DIR


def devices(adapters=None):
    """The devices the module offers, as Device(name, type, description)."""
    return [Device(*d) for d in _native.devices(adapter_dir(adapters))]


def open(device=None, *, adapters=None, buffer_mb=DEFAULT_BUFFER_MB, buffer_frames=0,
         config=None):
    """Opens and initialises a camera: `device` by name, else the first camera.

    buffer_mb / buffer_frames bound the frames a sequence may queue ahead of
    the consumer (0: no limit). config: a settings file (Camera.save_config,
    `mmgr-host props --save`) applied before the camera is returned; when a
    value cannot be applied the camera is closed and Error raised.
    """
    native = _native.Camera.open(adapter_dir(adapters), device or "", buffer_frames, buffer_mb)
    camera = Camera(native)
    if config is not None:
        try:
            camera.apply_config(config)
        except BaseException:
            camera.close()
            raise
    return camera


def _typed(kind, text):
    """A property text as the value of its kind."""
    if kind == "integer":
        try:
            return int(text)
        except ValueError:
            return int(float(text))
    if kind == "float":
        return float(text)
    return text


def _text(value):
    """The text a value is written as."""
    if isinstance(value, str):
        return value
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        number = float(value)
        return str(int(number)) if number.is_integer() else repr(number)
    raise TypeError(f"a property value is a str, int or float, not {type(value).__name__}")


class Property:
    """What a camera property is: a snapshot taken when it was looked up.

    name, kind ("string", "float" or "integer"), read_only, pre_init,
    limits ((lower, upper) or None), allowed (the allowed values, typed;
    empty when any value of the kind is accepted) and value.
    """

    __slots__ = ("name", "kind", "read_only", "pre_init", "limits", "allowed", "value")

    def __init__(self, info, value_text):
        self.name = info["name"]
        self.kind = _KIND_NAMES.get(info["kind"], "string")
        self.read_only = info["read_only"]
        self.pre_init = info["pre_init"]
        self.limits = info["limits"]
        self.allowed = tuple(_typed(self.kind, v) for v in info["allowed"])
        self.value = _typed(self.kind, value_text)

    def __repr__(self):
        extra = ""
        if self.limits is not None:
            extra += f", limits={self.limits!r}"
        if self.allowed:
            extra += f", allowed={self.allowed!r}"
        if self.read_only:
            extra += ", read_only=True"
        return f"Property({self.name!r}, {self.kind}, value={self.value!r}{extra})"


class Properties(collections.abc.Mapping):
    """The camera's properties by name, as Property snapshots."""

    def __init__(self, native):
        self._native = native

    def __getitem__(self, name):
        info = self._native.describe(name)
        return Property(info, self._native.read(name))

    def __iter__(self):
        return iter(self._native.property_names())

    def __len__(self):
        return len(self._native.property_names())

    def __contains__(self, name):
        return isinstance(name, str) and self._native.has_property(name)


class Frame(numpy.ndarray):
    """One image of a sequence: a NumPy array with the frame's `metadata` (a
    FrameMetadata: the text a TIFF page holds for the frame, the module's text
    with the frame's stamp, whose entries read as values: "FrameNumber",
    "ElapsedTime-ms", "Exposure-ms", "StartTime", "Camera"), its `index`
    (delivery order from 0) and `time`, the seconds from the start of the
    sequence to its arrival."""

    def __array_finalize__(self, obj):
        self.metadata = getattr(obj, "metadata", FrameMetadata(""))
        self.index = getattr(obj, "index", 0)
        self.time = getattr(obj, "time", float("nan"))


class Sequence:
    """The frames of a running sequence, in delivery order.

    The camera starts when the Sequence is made and stops when it is
    exhausted, closed, left as a context manager, dropped, or interrupted
    (Ctrl-C raises KeyboardInterrupt after the camera has stopped). A sequence
    that ends short without being stopped raises Error.

    With an interval above 0 it is a time-lapse paced by the host, as
    `mmgr-host sequence --interval` is: one snap at each time point
    k * interval_ms from the start. A time point that could not be kept
    issues a LateWarning and is listed in `late` as (index, seconds late).

    Frames the camera produced and nobody received issue a FrameGapWarning
    where they are found; `gaps` counts them by cause ("cameraDropped",
    "hostBufferFull", "writerTooSlow") and in "total".
    """

    def __init__(self, native_camera, count, interval_ms):
        self._stream = native_camera.start_sequence(count, interval_ms)
        self.requested = count
        self.late = []
        self.gaps = dict(self._stream.gaps)

    def __iter__(self):
        return self

    def __next__(self):
        if self._stream is None:
            raise StopIteration
        try:
            item = self._stream.next()
        except BaseException:
            self._note_gaps()
            self.close()
            raise
        self._note_late()
        self._note_gaps()
        if item is None:
            self._stream = None
            raise StopIteration
        pixels, metadata, index, seconds = item
        frame = pixels.view(Frame)
        frame.metadata = FrameMetadata(metadata)
        frame.index = index
        frame.time = seconds
        return frame

    def _note_late(self):
        entries = self._stream.late[len(self.late):]
        self.late.extend((index, seconds) for index, seconds, _text in entries)
        _warn_late(entries, stacklevel=3)  # the user's loop

    def _note_gaps(self):
        self.gaps = dict(self._stream.gaps)
        _warn_gaps(self._stream.take_gaps(), stacklevel=3)  # the user's loop

    def close(self):
        """Stops the camera; the frames not taken yet are dropped."""
        if self._stream is not None:
            self._stream.stop()
            self._stream = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Camera(collections.abc.MutableMapping):
    """An initialised camera. Its properties form a mapping of typed values:
    cam["Exposure"] = 20, cam["Binning"], "Gain" in cam, list(cam).

    Reading gives int, float or str by the property's kind; a write takes
    str, int or float and raises Error with the device's code and text when
    the camera refuses the value (or KeyError for an unknown property).
    """

    def __init__(self, native):
        self._native = native
        self._kinds = {}
        self.properties = Properties(native)
        _open_cameras.add(self)

    @property
    def name(self):
        return self._native.name

    @property
    def closed(self):
        return self._native.closed

    def close(self):
        """Stops a running sequence, shuts the camera down and releases it."""
        self._native.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        state = "closed" if self.closed else "open"
        return f"<quorvex.Camera {self.name!r} ({state})>"

    def _kind(self, name):
        kind = self._kinds.get(name)
        if kind is None:
            kind = _KIND_NAMES.get(self._native.describe(name)["kind"], "string")
            self._kinds[name] = kind
        return kind

    def __getitem__(self, name):
        text = self._native.read(name)
        return _typed(self._kind(name), text)

    def __setitem__(self, name, value):
        self._native.write(name, _text(value))

    # A camera is itself, not its property values: identity equality, hashable.
    def __eq__(self, other):
        return self is other

    __hash__ = object.__hash__

    def __delitem__(self, name):
        raise TypeError("camera properties cannot be removed")

    def __iter__(self):
        return iter(self._native.property_names())

    def __len__(self):
        return len(self._native.property_names())

    def __contains__(self, name):
        return isinstance(name, str) and self._native.has_property(name)

    @property
    def region(self):
        """The region the camera applies now, as a Region; the full frame when none is set.

        Setting it hands (x, y, width, height) to the camera as it is, in
        pixels of the sensor at the current "Resolution" before binning. The
        camera keeps origin and sides even, grows a side to its minimum and
        moves the region onto the sensor (a side longer than the sensor is cut
        to it); when what it applied differs from what was asked, a
        RegionWarning says so in mmgr-host's words. A region with one side 0
        or its origin off the sensor raises Error. None, or width and height
        0, gives the full frame.
        """
        return Region(*self._native.region())

    @region.setter
    def region(self, value):
        x, y, width, height = (0, 0, 0, 0) if value is None else _region_numbers(value)
        _, note = self._native.set_region(x, y, width, height)
        if note:
            warnings.warn(note, RegionWarning, stacklevel=2)

    @region.deleter
    def region(self):
        self.region = None

    def save_config(self, path):
        """Writes the camera's settings into `path` as JSON: the device name and
        every writable property with its value (read-only properties and push
        buttons such as "FactorySettings" are left out). The same file as
        `mmgr-host props --save`."""
        self._native.save_config(os.fspath(path))

    def apply_config(self, path):
        """Applies a settings file written by save_config (or mmgr-host).

        The properties that limit others go first, and values refused or
        changed by a later write are written again. Raises Error naming each
        value that could not be applied, with the reason; the error's
        `refused` lists them as (name, value, reason text).
        """
        refused = self._native.apply_config(os.fspath(path))
        if refused:
            lines = "\n  ".join(text for _name, _value, text in refused)
            error = Error(f"{len(refused)} settings from {os.fspath(path)} could not be "
                          f"applied:\n  {lines}")
            error.refused = [(name, value, text) for name, value, text in refused]
            raise error

    def snap(self):
        """One image: (height, width) uint8/uint16, or (height, width, 3) RGB for colour."""
        return self._native.snap()

    def sequence(self, count, interval_ms=0.0):
        """Starts a sequence of `count` frames and returns its Sequence iterator.

        interval_ms 0: the frames come as fast as the camera delivers them.
        Above 0: a time-lapse, one snap every interval_ms, paced by the host
        (see Sequence).
        """
        return Sequence(self._native, int(count), float(interval_ms))

    @property
    def sequence_running(self):
        return self._native.is_sequence_running()

    def record(self, path, count, interval_ms=0.0, compression=None, overwrite=False):
        """Records `count` frames into a file with mmgr-host's writers.

        A name ending in .ome.zarr gives an OME-Zarr store (OME-NGFF 0.4 on
        Zarr v2: axes t, c, y, x, one chunk per frame, colour as three
        channels R, G, B, the physical pixel size and each frame's DeltaT in
        its attributes); .ome.tif or .ome.tiff an OME-TIFF file (the camera's
        properties in its OME-XML, colour as RGB); any other name a
        multi-page TIFF as `mmgr-host sequence --out` writes it.
        compression: for TIFF "none" (the default), "deflate" or "zstd"; for
        OME-Zarr Blosc with "zstd" (the default) or "lz4", or "none".
        interval_ms above 0 records a time-lapse paced as sequence() paces
        it; each late time point issues a LateWarning. Frames lost on the way
        issue a FrameGapWarning each, once the recording has ended. Returns
        the number of frames written. On Ctrl-C the camera stops, the frames
        delivered so far are written, the file is closed, and
        KeyboardInterrupt is raised.
        An existing file or store at `path` is replaced only with
        overwrite=True; otherwise, and for a directory that is not there or
        may not be written, Error is raised before the camera starts.
        """
        frames, late, gaps = self._native.record(os.fspath(path), int(count),
                                                 float(interval_ms), compression or "",
                                                 bool(overwrite))
        _warn_late(late, stacklevel=2)  # the caller of record()
        _warn_gaps(gaps, stacklevel=2)
        return frames
