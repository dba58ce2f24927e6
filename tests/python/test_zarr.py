"""OME-Zarr recordings, read back with Debian's zarr: what mmgr-host writes to
NAME.ome.zarr holds the same frames as the OME-TIFF file it writes of the same
sequence (the simulated cameras' noiseless picture is the same each run), with the
physical pixel size (binning included) and each frame's DeltaT; a recording
killed mid-way leaves every frame its array claims readable; record() writes
the same stores."""
import json
import os
import signal
import subprocess
import time
import xml.etree.ElementTree as ET

import numpy
import pytest
import tifffile
import zarr

import quorvex
from conftest import COLOUR, MONO

HOST = os.path.join(quorvex.adapter_dir(), os.pardir, "bin", "mmgr-host")
OME = "{http://www.openmicroscopy.org/Schemas/OME/2016-06}"
GENEROUS = 60  # seconds: a deadline, never a synchronisation
FRAMES = 4
BINNING = 2


# The noiseless picture: the same frames in every run, so two runs of mmgr-host
# can be compared pixel for pixel.
NOISELESS = dict(os.environ, QUORVEX_SIM_CONFIG=json.dumps({"noise": False}))


def mmgr_host_sequence(path, device, *extra):
    subprocess.run([HOST, "sequence", "--device", device, "--count", str(FRAMES),
                    "--set", f"Binning={BINNING}", "--region", "0,0,128,96", *extra,
                    "--out", str(path)], check=True, capture_output=True, text=True,
                   env=NOISELESS)


def ome_tiff(path):
    """The frames as (t, c, y, x), and the OME-XML's Pixels and properties."""
    with tifffile.TiffFile(path) as tif:
        frames = tif.series[0].asarray()
        root = ET.fromstring(tif.ome_metadata)
    frames = numpy.moveaxis(frames, -1, 1) if frames.ndim == 4 else frames[:, numpy.newaxis]
    pixels = root.find(f"{OME}Image/{OME}Pixels").attrib
    properties = {m.get("K"): m.text or "" for m in root.iter(f"{OME}M")}
    return frames, pixels, properties


def scale_of(group):
    multiscale = group.attrs["multiscales"][0]
    assert [a["name"] for a in multiscale["axes"]] == ["t", "c", "y", "x"]
    dataset = multiscale["datasets"][0]
    assert dataset["path"] == "0"
    return dataset["coordinateTransformations"][0]["scale"]


@pytest.mark.parametrize("device, settings, compression, cname", [
    (MONO, [], [], "zstd"),  # grey 8-bit, the default
    (MONO, ["--set", "PixelType=RAW16"], ["--compress", "lz4"], "lz4"),  # 16-bit, shuffled
    # colour: three channels (the one-time white balance would land on a frame
    # that depends on timing, so the two runs could differ)
    (COLOUR, ["--set", "AutoWhiteBalance=Off"], ["--compress", "none"], None),
])
def test_mmgr_host_writes_the_frames_of_its_ome_tiff(tmp_path, device, settings, compression,
                                                     cname):
    mmgr_host_sequence(tmp_path / "run.ome.tif", device, *settings)
    mmgr_host_sequence(tmp_path / "run.ome.zarr", device, *settings, *compression)
    frames, pixels, properties = ome_tiff(tmp_path / "run.ome.tif")
    group = zarr.open_group(str(tmp_path / "run.ome.zarr"), mode="r")
    array = group["0"]

    assert array.shape == frames.shape
    assert array.dtype == frames.dtype
    assert array.chunks == (1,) + frames.shape[1:]  # one chunk per frame
    assert (array.compressor.cname if array.compressor else None) == cname
    assert numpy.array_equal(array[:], frames)

    sensor_pixel = float(properties["PixelSize(um)"])
    scale = scale_of(group)
    assert scale[2] == scale[3] == pytest.approx(BINNING * sensor_pixel)
    assert scale[2] == pytest.approx(float(pixels["PhysicalSizeX"]))
    acquisition = group.attrs["quorvex"]
    assert acquisition["frames"] == FRAMES
    assert acquisition["properties"]["Binning"] == str(BINNING)
    assert acquisition["properties"].keys() == properties.keys()
    times = [plane["DeltaT"] for plane in acquisition["planes"]]
    assert len(times) == FRAMES and times == sorted(times) and times[0] >= 0
    assert scale[0] == pytest.approx((times[-1] - times[0]) / (FRAMES - 1))
    channels = group.attrs["omero"]["channels"]
    assert len(channels) == frames.shape[1]


def test_one_dataset_holds_each_cameras_image_as_its_own_run_would(tmp_path):
    """--one-dataset: the cameras' images in one store, laid out as multi-image
    OME-Zarr readers expect, each the same frames as the camera's own store."""
    cameras = [MONO, "Quorvex G3 GigE"]
    rig = tmp_path / "rig.ome.zarr"
    mmgr_host_sequence(rig, cameras[0], "--device", cameras[1], "--one-dataset")
    root = zarr.open_group(str(rig), mode="r")
    assert root.attrs["bioformats2raw.layout"] == 3
    assert root["OME"].attrs["series"] == ["0", "1"]
    for k, camera in enumerate(cameras):
        alone = tmp_path / f"alone{k}.ome.zarr"
        mmgr_host_sequence(alone, camera)
        image = root[str(k)]
        assert image.attrs["multiscales"][0]["name"] == camera
        assert image.attrs["quorvex"]["frames"] == FRAMES
        assert numpy.array_equal(image["0"][:], zarr.open_group(str(alone), mode="r")["0"][:])

    # An existing dataset is replaced only when asked.
    again = [HOST, "sequence", "--device", cameras[0], "--device", cameras[1], "--one-dataset",
             "--count", "1", "--set", "Binning=4", "--out", str(rig)]
    refused = subprocess.run(again, capture_output=True, text=True, env=NOISELESS)
    assert refused.returncode == 1 and "--force replaces it" in refused.stderr
    subprocess.run(again + ["--force"], check=True, capture_output=True, env=NOISELESS)
    assert zarr.open_group(str(rig), mode="r")["1"]["0"].shape[0] == 1


def shape_claimed(store):
    """The frames the store's array claims, 0 before its first frame."""
    try:
        with open(os.path.join(store, "0", ".zarray")) as metadata:
            return json.load(metadata)["shape"][0]
    except FileNotFoundError:
        return 0


def test_a_killed_recording_leaves_every_claimed_frame_readable(tmp_path):
    store = str(tmp_path / "killed.ome.zarr")
    child = subprocess.Popen([HOST, "sequence", "--count", "1000000", "--set", "Binning=4",
                              "--set", "Exposure=1", "--out", store],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + GENEROUS
        while shape_claimed(store) < 5:
            assert child.poll() is None, "mmgr-host ended before it was killed"
            assert time.monotonic() < deadline, "no frames written"
            time.sleep(0.01)
    finally:
        child.send_signal(signal.SIGKILL)
        child.wait()
    group = zarr.open_group(store, mode="r")
    array = group["0"]
    claimed = array.shape[0]
    assert claimed >= 5
    for t in range(claimed):
        # zarr reads a missing chunk as zeros: the chunk itself must be there
        assert os.path.isfile(os.path.join(store, "0", str(t), "0", "0", "0")), t
        assert array[t].any(), t
    described = group.attrs["quorvex"]["frames"]
    assert claimed / 2 <= described <= claimed


def test_record_writes_an_ome_zarr_store(tmp_path, colour_cam):
    colour_cam["Binning"] = 4
    assert colour_cam.record(tmp_path / "run.ome.zarr", count=3) == 3
    group = zarr.open_group(str(tmp_path / "run.ome.zarr"), mode="r")
    array = group["0"]
    assert array.shape == (3, 3, 540, 960)
    assert array.compressor.cname == "zstd"  # the store's default
    red, green, blue = array[0, :, 66, 66]   # inside the red reference square
    assert red > 128 and green < 16 and blue < 16
    assert group.attrs["quorvex"]["creator"].startswith("quorvex for Python")


def test_record_refuses_a_compression_the_store_has_not(cam, tmp_path):
    with pytest.raises(ValueError, match='"zstd", "lz4" or "none", not "deflate"'):
        cam.record(tmp_path / "x.ome.zarr", count=1, compression="deflate")
    assert not (tmp_path / "x.ome.zarr").exists()
