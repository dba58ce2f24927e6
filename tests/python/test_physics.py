"""The simulated sensor through the module on every model (physics_cases.py).

Those cases configure the simulated SDK for themselves, which a process can
do only before it first opens a camera; so they run in an interpreter of
their own, and `pytest tests/python` runs the whole folder in one go."""
import os
import subprocess
import sys


def test_the_sensor_model_cases_in_an_interpreter_of_their_own():
    cases = os.path.join(os.path.dirname(os.path.abspath(__file__)), "physics_cases.py")
    result = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", cases],
        capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    assert " passed" in result.stdout, result.stdout
