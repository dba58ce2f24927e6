#!/usr/bin/python3
"""The recording files' writers (build/bin/writer_bench) against dd writing the
same number of bytes to the same directory, in the same run.

Uncompressed: dd through the page cache (buffered), dd with oflag=direct, and the
writer for a plain TIFF, an OME-TIFF and an uncompressed OME-Zarr store; the goal is
the writer at 0.9 x dd oflag=direct or better. Compressed: each codec's writer rate
on disk against the same writer into /dev/shm (memory: the compressor's own rate,
with the cores the writer gives it); the goal is 0.8 or better. Compressed TIFF also
against its codec alone on one thread, measured by writer_bench on the same frames in
the same run, times the threads the writer compresses on (one per core); the goal is
0.8 or better. The machine may be shared, so the figures are ratios of runs made one
after the other (the lone codec page by page between the writer's pages), and each
file is removed before the next run; writerCores says how many cores the writer got.

    bench/writer_vs_dd.py [--bench build/bin/writer_bench] [--dir /tmp] [--gb 10]
                          [--compressed-gb 1] [--json out.json] [--plot out.png]
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTH, HEIGHT, BYTES_PER_PIXEL = 2448, 2048, 2  # the M5 in 16 bit
FRAME_BYTES = WIDTH * HEIGHT * BYTES_PER_PIXEL

UNCOMPRESSED = [("plain TIFF", "run.tif", "none"), ("OME-TIFF", "run.ome.tif", "none"),
                ("OME-Zarr", "run.ome.zarr", "none")]
COMPRESSED = [("TIFF deflate", "run.tif", "deflate"), ("TIFF zstd", "run.tif", "zstd"),
              ("OME-Zarr zstd", "run.ome.zarr", "zstd"), ("OME-Zarr lz4", "run.ome.zarr", "lz4")]


def remove(path):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.exists(path):
        os.remove(path)


def dd(directory, frames, direct):
    path = os.path.join(directory, "dd.bin")
    command = ["dd", "if=/dev/zero", f"of={path}", f"bs={FRAME_BYTES}", f"count={frames}",
               "status=none"] + (["oflag=direct"] if direct else [])
    began = time.perf_counter()
    subprocess.run(command, check=True)
    seconds = time.perf_counter() - began
    remove(path)
    return {"MBps": frames * FRAME_BYTES / 1e6 / seconds, "seconds": seconds}


def writer(bench, directory, name, compress, frames):
    path = os.path.join(directory, name)
    remove(path)
    done = subprocess.run([bench, "--path", path, "--frames", str(frames), "--width", str(WIDTH),
                           "--height", str(HEIGHT), "--bytes-per-pixel", str(BYTES_PER_PIXEL),
                           "--compress", compress], capture_output=True, text=True)
    stored = size_of(path)
    remove(path)
    if done.returncode != 0:
        sys.exit(f"writer_bench failed: {done.stderr.strip()}")
    return dict(json.loads(done.stdout), fileBytes=stored)


def size_of(path):
    if not os.path.isdir(path):
        return os.path.getsize(path) if os.path.exists(path) else 0
    return sum(os.path.getsize(os.path.join(top, name))
               for top, _, names in os.walk(path) for name in names)


def plot(report, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    rows = [("dd buffered", report["dd"]["buffered"]["MBps"]),
            ("dd oflag=direct", report["dd"]["direct"]["MBps"])]
    rows += [(row["what"], row["MBps"]) for row in report["uncompressed"]]
    rows += [(row["what"] + " (disk)", row["MBps"]) for row in report["compressed"]]
    rows += [(row["what"] + " (memory)", row["memoryMBps"]) for row in report["compressed"]]
    alone = [row for row in report["compressed"] if "compressorMBps" in row]
    rows += [(f"{row['what']} codec alone x {row['threads']}", row["compressorMBps"] * row["threads"])
             for row in alone]
    figure, axes = plt.subplots(figsize=(8, 0.4 * len(rows) + 1))
    colours = ["#888888"] * 2 + ["#1f77b4"] * len(report["uncompressed"]) + \
        ["#2ca02c"] * len(report["compressed"]) + ["#98df8a"] * len(report["compressed"]) + \
        ["#bbbbbb"] * len(alone)
    axes.barh([r[0] for r in rows][::-1], [r[1] for r in rows][::-1], color=colours[::-1])
    axes.set_xlabel("MB/s (pixel bytes; 2448 x 2048 16-bit frames)")
    axes.set_title(f"Writers against dd, {report['gb']:.1f} GB uncompressed, "
                   f"{report['compressedFrames'] * FRAME_BYTES / 1e9:.1f} GB compressed")
    figure.tight_layout()
    figure.savefig(path, dpi=100)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bench", default=os.path.join(ROOT, "build", "bin", "writer_bench"))
    parser.add_argument("--dir", default="/tmp")
    parser.add_argument("--memory-dir", default="/dev/shm")
    parser.add_argument("--gb", type=float, default=10.0)
    parser.add_argument("--compressed-gb", type=float, default=1.0,
                        help="per compressed run (deflate runs at tens of MB/s); 0: none")
    parser.add_argument("--json")
    parser.add_argument("--plot")
    args = parser.parse_args()
    frames = max(2, int(args.gb * 1e9 / FRAME_BYTES))
    report = {"gb": frames * FRAME_BYTES / 1e9, "frames": frames, "cores": os.cpu_count(),
              "dd": {"buffered": dd(args.dir, frames, False), "direct": dd(args.dir, frames, True)}}
    direct = report["dd"]["direct"]["MBps"]
    print(f"dd buffered {report['dd']['buffered']['MBps']:.0f} MB/s, "
          f"dd oflag=direct {direct:.0f} MB/s ({report['gb']:.2f} GB)")
    report["uncompressed"] = []
    for what, name, compress in UNCOMPRESSED:
        row = dict(writer(args.bench, args.dir, name, compress, frames), what=what)
        row["ofDdDirect"] = row["MBps"] / direct
        report["uncompressed"].append(row)
        print(f"{what}: {row['MBps']:.0f} MB/s = {row['ofDdDirect']:.2f} x dd oflag=direct")
    report["compressed"] = []
    # At least two frames a compressed run, unless none was asked for.
    packed = 0 if args.compressed_gb <= 0 else \
        max(2, min(frames, int(args.compressed_gb * 1e9 / FRAME_BYTES)))
    report["compressedFrames"] = packed
    for what, name, compress in COMPRESSED if packed else []:
        row = dict(writer(args.bench, args.dir, name, compress, packed), what=what)
        memory = writer(args.bench, args.memory_dir, name, compress, packed)
        row["memoryMBps"] = memory["MBps"]
        row["ofMemory"] = row["MBps"] / memory["MBps"]
        row["ratio"] = row["bytes"] / max(1, row["fileBytes"])
        report["compressed"].append(row)
        print(f"{what}: {row['MBps']:.0f} MB/s on disk, {memory['MBps']:.0f} MB/s in memory "
              f"({row['ofMemory']:.2f}), compressed {row['ratio']:.2f}:1")
        if "compressorMBps" in row:
            print(f"  codec alone {row['compressorMBps']:.0f} MB/s on one thread x "
                  f"{row['threads']} threads: writer at {row['ofCompressorTimesThreads']:.2f} of "
                  f"that, on {row['writerCores']:.2f} cores")
    if args.json:
        with open(args.json, "w") as out:
            json.dump(report, out, indent=2)
    if args.plot:
        plot(report, args.plot)


if __name__ == "__main__":
    main()
