#!/usr/bin/env bash
# The main job on the simulated camera: build mmgr-host, the module and the
# simulated SDK, list the cameras, snap one image and record a short
# sequence of the colour model, all under <root>/out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
out="$root/out"

"$root/scripts/setup.sh" "$build"
# The Python extension too, so that `import quorvex` works after the demo
# (docs/python.md).
cmake --build "$build" --target mmgr-host mmgr_dal_Quorvex Quorvex _quorvex -j "$(nproc)"

host="$build/bin/mmgr-host"
# The demo writes its own files in out/ and replaces them on each run.
mkdir -p "$out"

echo "== cameras"
"$host" devices

echo "== snap: monochrome camera, 2x2 binning (averaged), 20 ms exposure"
"$host" snap --set BinningMethod=Average --set Binning=2 --set Exposure=20 --force --out "$out/snap.tiff"

echo "== sequence: 20 frames of the colour camera"
"$host" sequence --device "Quorvex C8 ISP" --count 20 --force --out "$out/sequence.tiff"

echo
echo "files:"
echo "  $out/snap.tiff"
echo "  $out/sequence.tiff (20 pages)"
