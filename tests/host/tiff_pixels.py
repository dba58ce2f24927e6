"""Reads TIFF files with tifffile and says, page by page, whether each page's
pixels equal the expected bytes (a raw file of every page in file order, one
after the other). Prints one JSON object: {"files": [{"pages": N, "equal":
[...], "compression": [...]}, ...]}.

    tiff_pixels.py FILE RAW [FILE RAW ...]

tifffile decodes zstd only with imagecodecs, which Debian does not package:
zstd strips are then read by tifffile and decoded with numcodecs' zstd."""
import json
import sys

import numpy
import tifffile

ZSTD = 50000


def page_pixels(tif, page):
    if int(page.compression) != ZSTD:
        return page.asarray()
    try:
        import imagecodecs  # noqa: F401
        return page.asarray()
    except ImportError:
        import numcodecs
    codec = numcodecs.Zstd()
    data = b""
    for offset, count in zip(page.dataoffsets, page.databytecounts):
        tif.filehandle.seek(offset)
        data += codec.decode(tif.filehandle.read(count))
    return numpy.frombuffer(data, dtype=page.dtype.newbyteorder(tif.byteorder)).reshape(page.shape)


def check(path, raw):
    with open(raw, "rb") as f:
        expected = f.read()
    report = {"pages": 0, "equal": [], "compression": []}
    with tifffile.TiffFile(path) as tif:
        tif.pages.useframes = False
        at = 0
        for page in tif.pages:
            pixels = page_pixels(tif, page).tobytes()
            report["equal"].append(pixels == expected[at:at + len(pixels)])
            report["compression"].append(int(page.compression))
            at += len(pixels)
        report["pages"] = len(tif.pages)
        report["allBytes"] = at == len(expected)
    return report


def main(args):
    print(json.dumps({"files": [check(args[i], args[i + 1]) for i in range(0, len(args), 2)]}))


if __name__ == "__main__":
    main(sys.argv[1:])
