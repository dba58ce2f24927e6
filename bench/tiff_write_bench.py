#!/usr/bin/python3
"""How fast `mmgr-host sequence --out` writes TIFF pages, against dd in the same run.

The camera runs with pacing off and the sensor model off, and the image buffer is
large enough to hold the whole sequence, so the camera never waits for the disk and
no frame is refused: the consumer's own rate (bytes written over the time it spent
on frames, `consumerBusy`) is the writer's rate. The baseline is dd writing the same
number of bytes in blocks of one frame to the same directory through the page cache
(no sync, as mmgr-host does not sync either). The two alternate, each file is removed
before the next run, and the medians are reported with their ratio.

    bench/tiff_write_bench.py [--host build/bin/mmgr-host] [--dir /tmp] [--count 120]
                              [--repetitions 3] [--device "Quorvex M5 Cool"]
                              [--compress none|deflate|zstd] [--json out.json]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run_sequence(args, path):
    env = dict(os.environ, QUORVEX_SIM_PACING="off",
               QUORVEX_SIM_CONFIG=json.dumps({"noise": False, "callLog": False}))
    command = [args.host, "--device", args.device, "--json", "sequence",
               "--count", str(args.count), "--out", path, "--compress", args.compress,
               "--buffer-mb", str(args.buffer_mb)]
    done = subprocess.run(command, env=env, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"mmgr-host failed ({done.returncode}): {done.stderr.strip()}")
    report = json.loads(done.stdout)
    if report["frames"] != args.count or report["refused"] or report["dropped"]:
        sys.exit(f"the sequence lost frames, the figure would mean nothing: {report}")
    frame_bytes = report["width"] * report["height"] * report["bytesPerPixel"]
    written = frame_bytes * report["frames"]
    writer_seconds = report["seconds"] * report["consumerBusy"]
    return {"frameBytes": frame_bytes, "bytes": written, "fileBytes": os.path.getsize(path),
            "seconds": report["seconds"], "writerSeconds": writer_seconds,
            "writerGBps": written / writer_seconds / 1e9,
            "sequenceGBps": written / report["seconds"] / 1e9}


def run_dd(frame_bytes, count, path):
    began = time.perf_counter()
    subprocess.run(["dd", "if=/dev/zero", f"of={path}", f"bs={frame_bytes}",
                    f"count={count}", "status=none"], check=True)
    seconds = time.perf_counter() - began
    return {"seconds": seconds, "GBps": frame_bytes * count / seconds / 1e9}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default=os.path.join(ROOT, "build", "bin", "mmgr-host"))
    parser.add_argument("--dir", default=tempfile.gettempdir())
    parser.add_argument("--device", default="Quorvex M5 Cool")
    parser.add_argument("--count", type=int, default=120)
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--compress", default="none", choices=["none", "deflate", "zstd"])
    parser.add_argument("--buffer-mb", type=int, default=4096)
    parser.add_argument("--json")
    args = parser.parse_args()

    runs = []
    with tempfile.TemporaryDirectory(dir=args.dir, prefix="tiff-write-bench-") as scratch:
        tiff = os.path.join(scratch, "sequence.tiff")
        raw = os.path.join(scratch, "dd.bin")
        for _ in range(args.repetitions):
            writer = run_sequence(args, tiff)
            os.remove(tiff)
            dd = run_dd(writer["frameBytes"], args.count, raw)
            os.remove(raw)
            runs.append({"writer": writer, "dd": dd, "ratio": writer["writerGBps"] / dd["GBps"]})

    result = {
        "device": args.device, "frames": args.count, "compress": args.compress,
        "frameBytes": runs[0]["writer"]["frameBytes"],
        "loadAverage": os.getloadavg(),
        "writerGBps": statistics.median(r["writer"]["writerGBps"] for r in runs),
        "ddGBps": statistics.median(r["dd"]["GBps"] for r in runs),
        "ratio": statistics.median(r["ratio"] for r in runs),
        "runs": runs,
    }
    print(f"{args.device}, {args.count} frames of {result['frameBytes'] / 1e6:.1f} MB, "
          f"compress {args.compress}, {args.repetitions} runs (medians)")
    print(f"  TIFF pages written  {result['writerGBps']:.2f} GB/s")
    print(f"  dd, same bytes      {result['ddGBps']:.2f} GB/s")
    print(f"  ratio               {result['ratio']:.2f}  "
          f"(per run: {', '.join('%.2f' % r['ratio'] for r in runs)})")
    if args.json:
        with open(args.json, "w") as out:
            json.dump(result, out, indent=2)


if __name__ == "__main__":
    main()
