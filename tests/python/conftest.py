"""Shared fixtures: cameras of the simulated SDK, opened through the package
in <build>/python (PYTHONPATH and QUORVEX_ADAPTERS come from CTest)."""
import pytest

import quorvex

MONO = "Quorvex M5 Cool"
COLOUR = "Quorvex C8 ISP"


@pytest.fixture
def cam():
    with quorvex.open(MONO) as camera:
        yield camera


@pytest.fixture
def colour_cam():
    with quorvex.open(COLOUR) as camera:
        yield camera
