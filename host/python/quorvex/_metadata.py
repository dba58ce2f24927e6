"""A frame's metadata: the text a TIFF page holds for it, readable as values.

The text is either the module's serialised per-image store with the host's
stamp added ("<count>" LF, then per tag "s" LF name LF device LF read-only LF
value LF), or a JSON object. Either way the entries include the stamp every
tool gives a frame: FRAME_NUMBER (int, from 0 since the acquisition began),
ELAPSED_MS (float, from the start to the frame's arrival), EXPOSURE_MS
(float) and START_TIME (ISO 8601 UTC of the start), CAMERA_FRAME (int, the
frame's number as the camera counted it, else FRAME_NUMBER), CAMERA_TIME_MS
(float, the exposure's start on the camera's clock, else the arrival) with
CAMERA_TIME_SOURCE ("camera" or "host"), and the geometry: WIDTH, HEIGHT,
BINNING, ROI_X, ROI_Y (ints) and PIXEL_TYPE ("GRAY8", "GRAY16", "RGB32",
"RGB64"), beside the module's "Camera".
"""

import json

from . import _quorvex as _native

FRAME_NUMBER = _native.FRAME_NUMBER_KEY
ELAPSED_MS = _native.ELAPSED_KEY
EXPOSURE_MS = _native.EXPOSURE_KEY
START_TIME = _native.START_TIME_KEY
CAMERA_FRAME = _native.CAMERA_FRAME_KEY
CAMERA_TIME_MS = _native.CAMERA_TIME_KEY
CAMERA_TIME_SOURCE = _native.CAMERA_TIME_SOURCE_KEY
WIDTH = _native.WIDTH_KEY
HEIGHT = _native.HEIGHT_KEY
BINNING = _native.BINNING_KEY
ROI_X = _native.REGION_X_KEY
ROI_Y = _native.REGION_Y_KEY
PIXEL_TYPE = _native.PIXEL_TYPE_KEY

# The stamp's numbers are values of these types; every other store tag is text.
_STAMP_TYPES = {FRAME_NUMBER: int, ELAPSED_MS: float, EXPOSURE_MS: float, CAMERA_FRAME: int,
                CAMERA_TIME_MS: float, WIDTH: int, HEIGHT: int, BINNING: int, ROI_X: int,
                ROI_Y: int}

# A store tag: kind, name, device label, read-only flag, value.
_TAG_LINES = 5


def _store_entries(lines):
    entries = {}
    for start in range(1, len(lines) - _TAG_LINES + 1, _TAG_LINES):
        _kind, name, _device, _read_only, value = lines[start:start + _TAG_LINES]
        entries[name] = _STAMP_TYPES.get(name, str)(value)
    return entries


def parse_entries(text):
    """The entries of a frame's metadata text as a dict; {} for a text of no known form."""
    lines = text.split("\n")
    if lines[0].isdigit():
        return _store_entries(lines)
    try:
        entries = json.loads(text)
    except ValueError:
        return {}
    return entries if isinstance(entries, dict) else {}


class FrameMetadata(str):
    """A frame's metadata text (a str, unchanged for code that reads it as
    text) whose entries can also be read by name: meta["FrameNumber"],
    meta.get("Exposure-ms"), dict(meta.items())."""

    def entries(self):
        """The entries as a new dict."""
        return dict(parse_entries(str(self)))

    def __getitem__(self, key):
        if isinstance(key, str):
            return parse_entries(str(self))[key]
        return str.__getitem__(self, key)

    def get(self, key, default=None):
        return parse_entries(str(self)).get(key, default)

    def keys(self):
        return self.entries().keys()

    def items(self):
        return self.entries().items()

    def values(self):
        return self.entries().values()
