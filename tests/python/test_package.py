"""The package as a newcomer meets it: copied or built without its extension,
the import names what is missing and how to build it."""
import os
import shutil
import subprocess
import sys

import quorvex


def test_a_package_without_its_extension_says_what_to_build(tmp_path):
    package = os.path.dirname(quorvex.__file__)
    copy = tmp_path / "quorvex"
    copy.mkdir()
    for name in os.listdir(package):
        if name.endswith(".py"):
            shutil.copy(os.path.join(package, name), copy / name)
    result = subprocess.run([sys.executable, "-c", "import quorvex"], capture_output=True,
                            text=True, env=dict(os.environ, PYTHONPATH=str(tmp_path)))
    assert result.returncode != 0
    last_line = result.stderr.strip().splitlines()[-1]
    assert "the extension module _quorvex is missing" in last_line, result.stderr
    assert "cmake --build build --target _quorvex" in last_line, result.stderr
    assert "circular import" not in last_line, result.stderr
