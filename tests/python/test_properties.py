"""Properties as a mapping of typed values, their descriptions, and refused writes."""
import os
import subprocess

import pytest

import quorvex

ROUND_TRIPS = [
    # name, value written, value read back (typed by the property's kind)
    ("Exposure", 20, 20.0),
    ("Exposure", 12.5, 12.5),
    ("Gain", 250, 250),
    ("Binning", 2, "2"),
    ("PixelType", "RAW16", "RAW16"),
    ("TECTarget", -12.5, -12.5),
    ("FlipHorizontal", "ON", "ON"),
]


@pytest.mark.parametrize("name, written, expected", ROUND_TRIPS)
def test_values_round_trip_with_their_kind(cam, name, written, expected):
    cam[name] = written
    value = cam[name]
    assert value == expected
    assert type(value) is type(expected)
    assert cam.properties[name].value == expected


def test_properties_describe_kind_limits_and_allowed_values(cam):
    exposure = cam.properties["Exposure"]
    assert (exposure.kind, exposure.read_only, exposure.allowed) == ("float", False, ())
    lower, upper = exposure.limits
    assert 0 < lower < 10 < upper

    binning = cam.properties["Binning"]
    assert binning.allowed == ("1", "2", "3", "4", "5", "6", "7", "8")
    assert binning.limits is None

    transpose = cam.properties["TransposeXY"]
    assert (transpose.kind, transpose.allowed) == ("integer", (0, 1))

    model = cam.properties["Model"]
    assert model.read_only and model.value == "Quorvex M5 Cool"


def test_the_camera_is_a_mapping_of_its_properties(cam):
    names = list(cam)
    assert len(cam) == len(names) == len(cam.properties)
    assert "Exposure" in cam and "Exposure" in cam.properties
    assert "No Such Property" not in cam and 42 not in cam
    assert names == sorted(names, key=lambda n: n.encode())  # the device's byte-wise order
    cam.update({"Exposure": 15, "Gain": 300})
    assert (cam["Exposure"], cam["Gain"]) == (15.0, 300)
    assert dict(cam.items())["Model"] == "Quorvex M5 Cool"


@pytest.mark.parametrize("name, value, code, device_text", [
    ("Binning", 9, 3, "Invalid property value: Binning"),
    ("PixelType", "RAW10", 3, "Invalid property value: PixelType"),
    ("Exposure", 1e9, 3, "Invalid property value: Exposure"),
])
def test_a_refused_value_raises_with_the_device_code_and_text(cam, name, value, code,
                                                              device_text):
    before = cam[name]
    with pytest.raises(quorvex.Error) as raised:
        cam[name] = value
    error = raised.value
    assert (error.code, error.device_text) == (code, device_text)
    assert device_text in str(error) and f"(code {code})" in str(error)
    assert ("allowed values: " in str(error)) or ("limits: " in str(error)), str(error)
    assert cam[name] == before


@pytest.mark.parametrize("name, value", [
    ("Gain", 150.5),       # an integer property: the device would store 150
    ("Gain", "12abc"),     # and 12
    ("Exposure", "0x10"),  # a float one: the device would read 16
    ("Exposure", "inf"),
])
def test_a_number_the_device_would_misread_is_refused_as_mmgr_host_refuses_it(cam, name, value):
    before = cam[name]
    with pytest.raises(quorvex.Error) as raised:
        cam[name] = value
    assert cam[name] == before
    host = os.path.join(quorvex.adapter_dir(), os.pardir, "bin", "mmgr-host")
    cli = subprocess.run([host, "props", "--set", f"{name}={value}"], capture_output=True,
                         text=True)
    assert cli.returncode != 0
    assert str(raised.value) in cli.stderr, (str(raised.value), cli.stderr)


def test_unknown_and_read_only_properties_raise(cam):
    with pytest.raises(KeyError):
        cam["No Such Property"]
    with pytest.raises(KeyError):
        cam["No Such Property"] = 1
    with pytest.raises(KeyError):
        cam.properties["No Such Property"]
    with pytest.raises(quorvex.Error, match='property "Model" is read-only') as raised:
        cam["Model"] = "Other"
    assert raised.value.code is None
    with pytest.raises(TypeError):
        cam["Exposure"] = [20]
    with pytest.raises(TypeError):
        del cam["Exposure"]
