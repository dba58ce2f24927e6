"""A camera's settings saved to a file and applied again: save_config(),
apply_config() and open(config=...), the same files as mmgr-host's."""
import json

import pytest

import quorvex
from conftest import COLOUR, MONO

# Values that limit one another, written in an order a user would get wrong.
CHANGES = {
    MONO: {"AutoExposure": "OFF", "Exposure": 250.5, "PixelType": "RAW12", "Binning": "2",
           "FlipVertical": "ON", "Gain": 300, "Gamma": 60, "Contrast": 30, "FFCNumber": 12,
           "TECTarget": 2.5, "Rotate": "180"},
    COLOUR: {"AutoExposure": "OFF", "Exposure": 15, "Binning": "2", "Hue": -30,
             "Saturation": 90, "Brightness": 12, "WhiteBalanceBGain": -15, "Negative": "ON"},
}


@pytest.mark.parametrize("device", [MONO, COLOUR])
def test_applying_a_saved_file_restores_every_setting(tmp_path, device):
    path = tmp_path / "settings.json"
    with quorvex.open(device) as cam:
        cam["AutoExposure"] = "OFF"  # automatic exposure would move the saved value
        cam.save_config(path)
        names = json.loads(path.read_text())["properties"]
        before = {name: cam[name] for name in names}
        for name, value in CHANGES[device].items():
            cam[name] = value
        changed = {name for name in names if cam[name] != before[name]}
        assert changed >= set(CHANGES[device]) - {"AutoExposure"}
        cam.apply_config(path)
        after = {name: cam[name] for name in names}
    assert after == before


def test_a_file_holds_only_settings(cam, tmp_path):
    path = tmp_path / "settings.json"
    cam.save_config(path)
    properties = json.loads(path.read_text())["properties"]
    for name in properties:
        assert not cam.properties[name].read_only, name
    for name in ["FactorySettings", "FFCInit", "DFCInit", "FPNCCInit", "Model", "RealExposure"]:
        assert name not in properties


def test_open_applies_a_config(tmp_path):
    path = tmp_path / "settings.json"
    with quorvex.open(MONO) as cam:
        cam["Binning"] = 4
        cam["Gamma"] = 140
        cam.save_config(path)
    with quorvex.open(MONO, config=path) as cam:
        assert cam["Binning"] == "4" and cam["Gamma"] == 140
        assert cam.snap().shape == (512, 612)


def test_values_that_cannot_be_applied_are_each_named(cam, tmp_path):
    path = tmp_path / "bad.json"
    path.write_text(json.dumps({"device": MONO, "properties": {
        "Binning": "9", "FactorySettings": "Load", "NoSuchThing": "1", "Gamma": "150"}}))
    with pytest.raises(quorvex.Error) as raised:
        cam.apply_config(path)
    refused = {name: text for name, _value, text in raised.value.refused}
    assert set(refused) == {"Binning", "FactorySettings", "NoSuchThing"}
    assert "not an allowed value" in refused["Binning"]
    assert "push button" in refused["FactorySettings"]
    assert "unknown property" in refused["NoSuchThing"]
    assert "3 settings from" in str(raised.value)
    assert cam["Gamma"] == 150  # the rest was applied


def test_open_with_a_config_that_fails_raises(tmp_path):
    path = tmp_path / "bad.json"
    path.write_text('{"properties": {"Binning": "9"}}')
    with pytest.raises(quorvex.Error, match='cannot set "Binning" to "9"'):
        quorvex.open(MONO, config=path)
    with pytest.raises(quorvex.Error, match="cannot read"):
        quorvex.open(MONO, config=tmp_path / "missing.json")
