"""What each frame says about itself (the camera's number and time, its
geometry), frames lost counted by cause with a warning, and record() never
replacing a file unless told to."""
import time

import pytest
import tifffile
import zarr

import quorvex

GENEROUS = 60  # seconds: a deadline, never a synchronisation


def wait_until(condition):
    deadline = time.monotonic() + GENEROUS
    while not condition():
        assert time.monotonic() < deadline, "condition not reached"
        time.sleep(0.01)


def test_frames_carry_the_camera_count_and_their_geometry(cam):
    cam["Binning"] = 4
    frames = list(cam.sequence(count=4))
    numbers = [f.metadata["CameraFrameNumber"] for f in frames]
    assert numbers == list(range(numbers[0], numbers[0] + 4))
    for frame in frames:
        meta = frame.metadata
        assert (meta["Height"], meta["Width"]) == frame.shape == (512, 612)
        assert (meta["Binning"], meta["ROI-X"], meta["ROI-Y"]) == (4, 0, 0)
        assert meta["PixelType"] == "GRAY8"
        assert meta["CameraTimeSource"] == "host"  # this camera does not stamp times
        assert meta["CameraTime-ms"] == meta["ElapsedTime-ms"]


@pytest.mark.parametrize("name", ["run.tif", "run.ome.zarr"])
def test_recordings_keep_the_camera_count_of_every_frame(cam, tmp_path, name):
    cam["Binning"] = 4
    path = tmp_path / name
    assert cam.record(path, count=3) == 3
    if name.endswith(".zarr"):
        planes = zarr.open_group(str(path), mode="r").attrs["quorvex"]["planes"]
        numbers = [plane["CameraFrameNumber"] for plane in planes]
        assert {plane["PixelType"] for plane in planes} == {"GRAY8"}
    else:
        with tifffile.TiffFile(path) as tiff:
            numbers = [quorvex.FrameMetadata(p.description)["CameraFrameNumber"]
                       for p in tiff.pages]
    assert numbers == list(range(numbers[0], numbers[0] + 3))


def test_frames_lost_to_a_full_buffer_warn_and_are_counted():
    with quorvex.open(buffer_frames=2) as cam:
        sequence = cam.sequence(count=50)
        wait_until(lambda: not cam.sequence_running)  # the third frame found the buffer full
        with pytest.warns(quorvex.FrameGapWarning,
                          match=r"^1 frame lost after frame 2 \(host buffer full\)$"):
            with pytest.raises(quorvex.Error, match="image buffer was full"):
                list(sequence)
        assert sequence.gaps == {"cameraDropped": 0, "hostBufferFull": 1, "writerTooSlow": 0,
                                 "total": 1}


def test_record_replaces_an_existing_file_only_when_told(cam, tmp_path):
    path = tmp_path / "kept.tif"
    path.write_text("mine")
    with pytest.raises(quorvex.Error,
                       match="kept.tif exists already; overwrite=True replaces it"):
        cam.record(path, count=2)
    assert path.read_text() == "mine"
    assert not cam.sequence_running
    assert cam.record(path, count=2, overwrite=True) == 2
    with tifffile.TiffFile(path) as tiff:
        assert len(tiff.pages) == 2
