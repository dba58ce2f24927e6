"""The simulated sensor seen through the module, on every built-in model (the
simulator's own list, QvSimModels): a flip mirrors the delivered frame, noise
grows with the signal at the inverse of the gain (the photon transfer curve),
and a dark frame holds more dark signal the longer the exposure and the warmer
the sensor.

The simulated SDK reads its configuration when the module first enumerates
the cameras, so this file sets it before anything is opened: each model
twice, once noiseless and once with the sensor model on a chosen scene, all
with pacing off (snaps come at once). It therefore runs in an interpreter of
its own, started by test_physics.py (also when pytest runs the whole folder).
"""
import ctypes
import json
import os

import numpy
import pytest

import quorvex  # reads no configuration: the module has not enumerated yet

# A snap of at most this many pixels keeps the cases quick.
SNAP_PIXELS = 1224 * 1024


def simulator():
    """The simulated SDK the module loads (the same library file, so dlopen
    hands back the loaded instance)."""
    return ctypes.CDLL(os.path.join(quorvex.adapter_dir(), "libQuorvex.so"))


def built_in_models():
    """The simulator's built-in models, in catalogue order."""
    library = simulator()
    size = library.QvSimModels(None, 0)
    buffer = ctypes.create_string_buffer(size + 1)
    library.QvSimModels(buffer, size + 1)
    return json.loads(buffer.value)


def snap_resolution(model):
    """The largest of the model's resolutions that is small enough."""
    width, height = max((r for r in model["resolutions"] if r[0] * r[1] <= SNAP_PIXELS),
                        key=lambda r: r[0] * r[1])
    return f"{width} x {height}"


MODELS = {m["name"]: snap_resolution(m) for m in built_in_models()}


def name(model, kind):
    return f"{model} {kind}"


def camera_id(model, kind):
    return f"{model.split()[1]}-{kind}"


CAMERAS = []
for model in MODELS:
    CAMERAS.append({"model": model, "displayName": name(model, "clean"),
                    "id": camera_id(model, "clean"), "noise": False})
    for kind, scene in (("flat", "flat"), ("dark", "dark")):
        CAMERAS.append({"model": model, "displayName": name(model, kind),
                        "id": camera_id(model, kind), "noise": True, "scene": scene})
# The simulated SDK reads these when the module first enumerates its cameras.
os.environ["QUORVEX_SIM_CONFIG"] = json.dumps({"cameras": CAMERAS, "callLog": False})
os.environ["QUORVEX_SIM_PACING"] = "off"


def sim_state(camera, key):
    """QvSimGetState of the simulated SDK the module loaded."""
    library = simulator()
    value = ctypes.c_int(-1)
    assert library.QvSimGetState(camera.encode(), key.encode(), ctypes.byref(value)) == 0, key
    return value.value


def set_sim_temperature(camera, tenths):
    library = simulator()
    assert library.QvSimSetTemperature(camera.encode(), tenths) == 0


def open_camera(model, kind):
    cam = quorvex.open(name(model, kind))
    cam.update({"Resolution": MODELS[model], "PixelType": "RAW12"})
    return cam


@pytest.mark.parametrize("model", MODELS)
@pytest.mark.parametrize("flip, axis", [("FlipHorizontal", 1), ("FlipVertical", 0)])
def test_a_flip_mirrors_the_delivered_frame(model, flip, axis):
    with open_camera(model, "clean") as cam:
        plain = cam.snap().astype(numpy.int32)
        cam[flip] = "ON"
        flipped = cam.snap().astype(numpy.int32)
    assert flipped.shape == plain.shape
    # The moving bar (8 columns, at another place in each snap) and the frame
    # counter (the top rows) are painted on the delivered frame; everything
    # else must be the mirror image, value for value. Compared column by
    # column away from the top and bottom rows: only the two bars' columns
    # may differ.
    rows = slice(4, -4)
    mirrored = numpy.flip(plain, axis)

    def differing_columns(a, b):
        unequal = (a[rows] != b[rows]).reshape(a[rows].shape[0], a.shape[1], -1)
        return int(numpy.count_nonzero(unequal.any(axis=(0, 2))))

    width = plain.shape[1]
    assert differing_columns(flipped, mirrored) <= 16, "columns differ from the mirror image"
    assert differing_columns(flipped, plain) > width // 2  # the picture is not symmetric


def centre(image):
    """The middle quarter of the frame (of the green channel on colour
    models), where the flat field is flattest, as floats."""
    h, w = image.shape[:2]
    part = image[h // 4: 3 * h // 4, w // 4: 3 * w // 4]
    return (part[..., 1] if part.ndim == 3 else part).astype(numpy.float64)


@pytest.mark.parametrize("model", MODELS)
def test_noise_variance_grows_with_the_mean_at_the_inverse_gain(model):
    means, variances = [], []
    with open_camera(model, "flat") as cam:
        for exposure in (1, 2, 4, 8):
            cam["Exposure"] = exposure
            a, b = centre(cam.snap()), centre(cam.snap())
            means.append((a.mean() + b.mean()) / 2)
            variances.append(numpy.var(a - b) / 2)  # the fixed pattern cancels
        electrons_per_adu = sim_state(camera_id(model, "flat"), "electronsPerAdu") / 1000.0
    assert max(means) < 0.8 * 4095, means  # below saturation
    slope = numpy.polyfit(means, variances, 1)[0]
    assert slope * electrons_per_adu == pytest.approx(1.0, abs=0.2), (means, variances)


@pytest.mark.parametrize("model", MODELS)
def test_a_dark_frame_follows_exposure_and_temperature(model):
    camera = camera_id(model, "dark")

    def dark_mean(cam, exposure_ms, tenths):
        set_sim_temperature(camera, tenths)
        cam["Exposure"] = exposure_ms
        return numpy.mean([centre(cam.snap()).mean() for _ in range(2)])

    with open_camera(model, "dark") as cam:
        short_warm = dark_mean(cam, 10, 350)
        long_warm = dark_mean(cam, 2000, 350)
        long_cool = dark_mean(cam, 2000, 50)
    assert long_warm > short_warm + 3.0, (short_warm, long_warm)
    assert long_cool < long_warm - 3.0, (long_cool, long_warm)
