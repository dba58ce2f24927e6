"""The region of interest: set as asked, read back as the camera applied it,
with a RegionWarning in mmgr-host's words when the two differ. The table is
the one mmgr-host's and the live view's tests use."""
import json
import os
import warnings

import pytest

import quorvex

TABLE_PATH = os.path.join(os.path.dirname(__file__), "..", "support", "region_cases.json")
with open(TABLE_PATH, encoding="utf-8") as _file:
    TABLE = json.load(_file)


@pytest.fixture
def table_cam():
    with quorvex.open(TABLE["device"]) as camera:
        yield camera


def set_region(cam, region):
    """Sets the region; the RegionWarnings it gave, as texts."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        cam.region = region
    return [str(w.message) for w in caught if issubclass(w.category, quorvex.RegionWarning)]


@pytest.mark.parametrize("case", TABLE["cases"], ids=[c["what"] for c in TABLE["cases"]])
def test_regions_follow_the_camera_rule_with_the_shared_words(table_cam, case):
    table_cam["Binning"] = case.get("binning", 1)
    if "refusal" in case:
        before = table_cam.region
        with pytest.raises(quorvex.Error) as refused:
            set_region(table_cam, case["asked"])
        assert str(refused.value) == case["refusal"]
        assert refused.value.code == 3
        assert table_cam.region == before
        return
    notes = set_region(table_cam, case["asked"])
    assert notes == ([case["note"]] if case["note"] else [])
    assert table_cam.region == quorvex.Region(*case["applied"])
    width, height = case["image"]
    assert table_cam.snap().shape == (height, width)


def test_none_and_del_give_the_full_frame(cam):
    full = cam.region
    for clear in ("none", "del"):
        cam.region = (100, 200, 640, 480)
        if clear == "none":
            cam.region = None
        else:
            del cam.region
        assert cam.region == full, clear
        assert cam.snap().shape == (full.height, full.width)


@pytest.mark.parametrize("region, error", [
    ((1, 2, 3), TypeError),
    ((1, 2, 3, 4.0), TypeError),
    ((1, 2, True, 4), TypeError),
    ((-1, 0, 64, 64), ValueError),
    ((0, 0, 2**32, 64), ValueError),
])
def test_a_region_is_four_whole_numbers_the_camera_can_take(cam, region, error):
    before = cam.region
    with pytest.raises(error):
        cam.region = region
    assert cam.region == before
