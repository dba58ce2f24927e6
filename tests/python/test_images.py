"""Snapped images as NumPy arrays: shape, dtype, binning, colour order."""
import numpy
import pytest

from conftest import COLOUR, MONO

import quorvex


# The simulator renders a full colour frame (3840 x 2160) slowly enough that
# a loaded machine can pass the camera's capture deadline; colour cases
# therefore snap binned frames.
@pytest.mark.parametrize("device, settings, shape, dtype, top", [
    (MONO, {}, (2048, 2448), numpy.uint8, 255),
    (MONO, {"PixelType": "RAW16"}, (2048, 2448), numpy.uint16, 65535),
    (MONO, {"PixelType": "RAW12"}, (2048, 2448), numpy.uint16, 4095),
    (COLOUR, {"Binning": 2}, (1080, 1920, 3), numpy.uint8, 255),
    (COLOUR, {"Binning": 2, "PixelType": "RAW12"}, (1080, 1920, 3), numpy.uint16, 4095),
])
def test_a_snap_has_the_shape_and_dtype_of_the_pixel_type(device, settings, shape, dtype, top):
    with quorvex.open(device) as cam:
        cam.update(settings)
        image = cam.snap()
    assert image.shape == shape
    assert image.dtype == dtype
    assert image.flags.c_contiguous and image.flags.owndata
    assert 0 < image.max() <= top  # a picture, within the format's range


@pytest.mark.parametrize("device, start", [(MONO, 1), (COLOUR, 2)])
@pytest.mark.parametrize("factor", [2, 4])
def test_binning_divides_the_array(device, start, factor):
    with quorvex.open(device) as cam:
        cam["Binning"] = start
        before = cam.snap().shape
        cam["Binning"] = start * factor
        binned = cam.snap().shape
    assert binned == (before[0] // factor, before[1] // factor) + before[2:]


def test_snaps_are_independent_arrays(cam):
    first = cam.snap()
    copy = first.copy()
    cam.snap()
    assert numpy.array_equal(first, copy)  # a later snap does not write into an earlier array


def pure_pixels(row, channel, top):
    """How many pixels of a row have only `channel` high."""
    others = [c for c in range(3) if c != channel]
    high = row[:, channel] >= top // 2
    low = numpy.all(row[:, others] <= top // 16, axis=1)
    return int(numpy.count_nonzero(high & low))


@pytest.mark.parametrize("settings, top", [({"Binning": 2}, 255),
                                            ({"PixelType": "RAW12", "Binning": 4}, 4095)])
def test_colour_is_in_rgb_order(colour_cam, settings, top):
    # The simulated SDK paints pure red, green and blue squares (side
    # min(w, h) / 8, half a side from the edges): red top left, green top
    # right, blue bottom left. The moving bar (8 columns) may cross one.
    colour_cam.update(settings)
    image = colour_cam.snap()
    height, width, _ = image.shape
    side = min(width, height) // 8
    margin = side // 2
    squares = {"red": (margin, margin, 0), "green": (width - margin - side, margin, 1),
               "blue": (margin, height - margin - side, 2)}
    for name, (x, y, channel) in squares.items():
        row = image[y + side // 2, x:x + side]
        assert pure_pixels(row, channel, top) >= side - 8, (name, row[side // 2])
