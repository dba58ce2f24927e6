#!/usr/bin/python3
"""Prints the Markdown tables of docs/performance.md from a frame_path_bench
JSON report:  bench/report_tables.py REPORT.json"""
import json
import sys


def row(cells):
    print("| " + " | ".join(str(c) for c in cells) + " |")


def table(header, rows):
    row(header)
    row(["---"] * len(header))
    for r in rows:
        row(r)
    print()


def size(t):
    return "%d×%d" % (t["width"], t["height"])


def main(path):
    r = json.load(open(path))
    c = r["conditions"]
    print("Run %s – %s, %s repetition(s), medians; load average %s at start, %s at end.\n"
          % (r["started"], r["finished"], c["repetitions"], c["loadAverageAtStart"],
             c.get("loadAverageAtEnd", "?")))
    p = r["pacingSwitch"]
    print("Pacing off in effect: %s (fastest sequence %.0f fps; paced, %.0f ms exposure allows "
          "at most %.0f fps).\n" % ("yes" if p["inEffect"] else "NO", p["fastestSequenceFps"],
                                    p["exposureMs"], p["pacedLimitFps"]))

    print("Scaling, frame by frame size (medians; sensor model off; snap at 10 ms exposure; "
          "stop free-running with pacing on):\n")
    rows = []
    for t in r["throughput"]:
        if t["sensorModel"]:
            continue
        key = (t["camera"], t["width"], t["height"])
        snap = [s for s in r["snap"] if (s["camera"], s["width"], s["height"]) == key
                and s["exposureMs"] == 10]
        stop = [s for s in r["stop"] if (s["camera"], s["width"], s["height"]) == key
                and s["mode"] == "free-running" and s["pacing"]]
        ext = [s for s in r["stop"] if (s["camera"], s["width"], s["height"]) == key
               and s["mode"] == "external trigger"]
        props = [q for q in r["properties"].get("bySize", [])
                 if (t["camera"], q["width"], q["height"]) == key]
        rows.append([t["camera"], size(t), "%.1f" % t["frameMB"],
                     "%.2f (%.2f)" % (t["ratio"], t["cpuRatio"]),
                     "%.2f / %.2f" % (t["GBps"], t["memcpyGBps"]),
                     "%+.3f (%.3f / %.3f)" % (snap[0]["overheadMs"], snap[0]["captureImageCpuMs"],
                                              snap[0]["directSdkSnapCpuMs"]) if snap else "",
                     "%.3f" % props[0]["fullPassMs"] if props else "",
                     "%.3f" % stop[0]["stopMs"] if stop else "",
                     "%.3f" % ext[0]["stopMs"] if ext else "–",
                     "%.3f (%s)" % (t["allocationsPerFrame"],
                                    "%.3f" % t["moduleAllocationsPerFrame"]
                                    if "moduleAllocationsPerFrame" in t else "–"),
                     "%.0f / %.0f" % (t.get("peakOverIdleMiB", 0), t.get("hostLimitMiB", 0) + 32)])
    table(["camera", "frame", "MB", "throughput ratio (CPU ratio)", "GB/s / two memcpys GB/s",
           "snap overhead ms (CPU ms: module / SDK)", "property pass ms", "stop ms",
           "stop ms, external trigger", "allocations/frame (module+SDK)",
           "peak over idle / host limit + 32 MiB"], rows)

    print("Throughput (pacing off):\n")
    table(["camera", "frame", "MB", "sensor model", "fps", "GB/s", "two memcpys fps",
           "two memcpys GB/s", "ratio", "CPU ms/frame: sequence thread", "two memcpys",
           "CPU ratio", "process CPU ms/frame"],
          [[t["camera"], size(t), "%.1f" % t["frameMB"], "on" if t["sensorModel"] else "off",
            "%.1f" % t["fps"], "%.2f" % t["GBps"], "%.1f" % t["memcpyFps"],
            "%.2f" % t["memcpyGBps"], "**%.2f**" % t["ratio"],
            "%.3f" % t["deliveringThreadCpuMsPerFrame"], "%.3f" % t["memcpyCpuMsPerFrame"],
            "%.2f" % t["cpuRatio"], "%.3f" % t["processCpuMsPerFrame"]]
           for t in r["throughput"]])

    print("Memory (pacing off, sensor model off):\n")
    table(["camera", "frame", "frames", "allocations/frame (module+SDK)", "frame buffer MiB",
           "host limit MiB", "budget MiB", "peak over before-open MiB", "peak over idle MiB",
           "ratio to budget"],
          [[m["camera"], size(m), m["frames"],
            "%.3f (%.3f)" % (m["allocationsPerFrame"], m["moduleAllocationsPerFrame"]),
            "%.1f" % m["frameBufferMiB"], "%.0f" % m["hostLimitMiB"], "%.0f" % m["budgetMiB"],
            "%.0f" % m["peakOverBeforeOpenMiB"], "%.0f" % m["peakOverIdleMiB"],
            "%.2f" % m["ratioToBudget"]] for m in r["memory"]])

    print("Snap latency (pacing on, sensor model off):\n")
    table(["camera", "frame", "exposure ms", "CaptureImage ms", "direct SDK snap ms",
           "of which readout ms", "frame copy ms", "overhead ms", "ratio",
           "CPU ms: CaptureImage / direct"],
          [[s["camera"], size(s), "%g" % s["exposureMs"], "%.3f" % s["captureImageMs"],
            "%.3f" % s["directSdkSnapMs"], "%.3f" % s["readoutMs"], "%.3f" % s["frameCopyMs"],
            "**%+.3f**" % s["overheadMs"], "%.3f" % s["ratio"],
            "%.3f / %.3f" % (s["captureImageCpuMs"], s["directSdkSnapCpuMs"])]
           for s in r["snap"]])

    q = r["properties"]
    print("Properties: %s, %d properties: full read pass **%.3f ms** (%.2f µs each); "
          "\"Exposure\" write then read %.3f ms. Slowest reads: %s.\n"
          % (q["device"], q["properties"], q["fullPassMs"], q["perPropertyUs"],
             q["exposureWriteReadMs"],
             ", ".join("%s %.1f µs" % (s["property"], s["us"]) for s in q["slowestReads"])))

    print("Stop:\n")
    table(["camera", "frame", "mode", "pacing", "StopSequence ms (median)", "max ms"],
          [[s["camera"], size(s), s["mode"], "on" if s["pacing"] else "off",
            "**%.3f**" % s["stopMs"], "%.3f" % s["maxStopMs"]] for s in r["stop"]])
    print("Shutdown of an initialised camera: %.1f ms.\n" % r["shutdown"]["ms"])


if __name__ == "__main__":
    main(sys.argv[1])
