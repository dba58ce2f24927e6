"""Finding the module, listing and opening cameras, and what a closed camera does."""
import os
import subprocess
import sys

import pytest

import quorvex
from conftest import COLOUR, MONO


def test_devices_lists_the_simulated_cameras():
    devices = quorvex.devices()
    assert [d.name for d in devices] == [MONO, COLOUR, "Quorvex G3 GigE", "Quorvex C4 HDR"]
    assert all(d.type == quorvex.CAMERA_TYPE and d.description for d in devices)


def test_open_takes_the_first_camera_or_the_named_one():
    with quorvex.open() as cam:
        assert cam.name == MONO
    with quorvex.open(COLOUR) as cam:
        assert cam.name == COLOUR
        assert not cam.closed
    assert cam.closed


@pytest.mark.parametrize("call, message", [
    (lambda: quorvex.open("No Such Camera"), 'unknown device "No Such Camera" (offered: "Quorvex M5'),
    (lambda: quorvex.open(adapters="/nonexistent"), "module not found: /nonexistent/"),
    (lambda: quorvex.devices(adapters="/nonexistent"), "module not found: /nonexistent/"),
])
def test_a_missing_camera_or_module_raises_with_the_cause(call, message):
    with pytest.raises(quorvex.Error) as raised:
        call()
    assert str(raised.value).startswith(message)
    assert raised.value.code is None


def test_the_environment_names_the_adapter_directory(monkeypatch):
    monkeypatch.setenv("QUORVEX_ADAPTERS", "/nonexistent/env")
    assert quorvex.adapter_dir() == "/nonexistent/env"
    with pytest.raises(quorvex.Error, match="/nonexistent/env/libmmgr_dal_Quorvex.so"):
        quorvex.devices()
    monkeypatch.delenv("QUORVEX_ADAPTERS")
    assert quorvex.adapter_dir() == quorvex._config.ADAPTER_DIR
    assert quorvex.devices()  # the build's adapters, found without being told


@pytest.mark.parametrize("operation", [
    lambda cam: cam["Exposure"],
    lambda cam: cam.__setitem__("Exposure", 5),
    lambda cam: cam.snap(),
    lambda cam: cam.sequence(3),
    lambda cam: list(cam),
])
def test_a_closed_camera_raises(operation):
    cam = quorvex.open()
    cam.close()
    cam.close()  # closing twice is harmless
    with pytest.raises(quorvex.Error, match="the camera is closed"):
        operation(cam)


@pytest.mark.parametrize("script, output", [
    # Dropped: the camera is shut down and released (the simulated SDK opens
    # a camera only once at a time), so it can be opened again.
    ("cam = quorvex.open(); seq = cam.sequence(100000); next(seq)\n"
     "del cam, seq; gc.collect()\n"
     "print(quorvex.open().snap().shape)\n", "(2048, 2448)"),
    # Left open with a sequence running at exit: the interpreter still ends
    # cleanly.
    ("cam = quorvex.open(); seq = cam.sequence(100000); next(seq); print('running')\n",
     "running"),
])
def test_a_camera_not_closed_is_shut_down(script, output):
    done = subprocess.run([sys.executable, "-c", "import gc, quorvex\n" + script],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == output


def test_the_host_finds_the_installed_or_the_built_adapters(tmp_path, monkeypatch):
    # mmgr-host's search from its own directory (host/core/module_loader.h):
    # <prefix>/bin -> <prefix>/lib/mmgr/adapters, a build's bin -> adapters.
    monkeypatch.delenv("QUORVEX_ADAPTERS")
    search = quorvex._native.default_adapter_dir
    built = search("/nonexistent/bin")  # nothing there: the build's own directory
    assert built == quorvex._config.ADAPTER_DIR

    program = tmp_path / "bin"
    program.mkdir()
    for layout in ["adapters", "lib/mmgr/adapters"]:  # the installed one wins
        (tmp_path / layout).mkdir(parents=True)
        (tmp_path / layout / "libmmgr_dal_Quorvex.so").touch()
        assert search(str(program)) == str(tmp_path / layout)

    monkeypatch.setenv("QUORVEX_ADAPTERS", "/from/environment")
    assert search(str(program)) == "/from/environment"


# Two cameras opened from two threads at once, in a fresh process (the module
# initialises once per process). The cameras answer only after GigE discovery
# is switched on, which keeps the module's one initialisation busy for the
# settle time: the second thread must wait for it, not find nothing.
OPEN_TWO_AT_ONCE = """
import threading, quorvex
names = ["Quorvex M5 Cool", "Quorvex G3 GigE"]
start = threading.Barrier(len(names))
results = {}
def use(name):
    start.wait()
    try:
        with quorvex.open(name) as cam:
            results[name] = "%s %s" % (cam.name, cam.snap().shape)
    except quorvex.Error as error:
        results[name] = "failed: %s" % error
threads = [threading.Thread(target=use, args=(n,)) for n in names]
for t in threads: t.start()
for t in threads: t.join()
for n in names: print(results[n])
"""
GIGE_ONLY = ('{"cameras": [], "gige": {"result": 0, "cameras": ['
             '{"id": "net-m5", "model": "Quorvex M5 Cool"}, '
             '{"id": "net-g3", "model": "Quorvex G3 GigE"}]}}')


def test_two_cameras_open_from_two_threads_at_once():
    env = dict(os.environ, QUORVEX_SIM_CONFIG=GIGE_ONLY)
    done = subprocess.run([sys.executable, "-c", OPEN_TWO_AT_ONCE], env=env,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.strip().splitlines()
    assert [line.split(" (")[0] for line in lines] == ["Quorvex M5 Cool", "Quorvex G3 GigE"], \
        done.stdout
