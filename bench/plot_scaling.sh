#!/usr/bin/env bash
# Draws the scaling plot of docs/performance.md from a frame_path_bench JSON
# report: sequence GB/s against frame size, beside the two-memcpy line of the
# same run, for the 16-bit mono and the 64-bit colour camera (sensor model off).
#   bench/plot_scaling.sh REPORT.json OUT.png
# Needs gnuplot (Debian gnuplot-nox) and Debian's python3.
set -euo pipefail
report=${1:?usage: plot_scaling.sh REPORT.json OUT.png}
out=${2:?usage: plot_scaling.sh REPORT.json OUT.png}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# One data file per camera: frame MB, sequence GB/s, two-memcpy GB/s.
/usr/bin/python3 - "$report" "$data" <<'PY'
import json, sys
report, folder = sys.argv[1], sys.argv[2]
rows = {}
for t in json.load(open(report))["throughput"]:
    if t["sensorModel"]:
        continue
    rows.setdefault(t["camera"], []).append((t["frameMB"], t["GBps"], t["memcpyGBps"]))
for camera, points in rows.items():
    with open(f"{folder}/{camera.replace(' ', '_')}.dat", "w") as f:
        for p in sorted(points):
            f.write("%g %g %g\n" % p)
PY

gnuplot <<GP
set terminal pngcairo size 900,560 font "Sans,11"
set output "$out"
set title "Sequence throughput against frame size (pacing off, sensor model off; medians)"
set xlabel "frame size (MB)"
set ylabel "GB/s"
set logscale x
set grid
set key top right
set yrange [0:*]
plot "$data/Bench_Mono.dat" using 1:2 with linespoints lw 2 pt 7 lc rgb "#1f77b4" title "16-bit mono: sequence", \
     "$data/Bench_Mono.dat" using 1:3 with linespoints lw 1 dt 2 pt 6 lc rgb "#1f77b4" title "16-bit mono: two memcpys of the frame", \
     "$data/Bench_Colour.dat" using 1:2 with linespoints lw 2 pt 5 lc rgb "#d62728" title "64-bit colour: sequence", \
     "$data/Bench_Colour.dat" using 1:3 with linespoints lw 1 dt 2 pt 4 lc rgb "#d62728" title "64-bit colour: two memcpys of the frame"
GP
echo "wrote $out"
