"""Reads a TIFF / OME-TIFF file with tifffile and prints what the tests check,
as one JSON object: the series' shape and dtype, the OME-XML's Pixels, Planes,
channels and property annotation, each page's own text, and the colour of the
simulated camera's reference squares in the first frame."""
import json
import sys
import xml.etree.ElementTree as ET

import tifffile

OME = "{http://www.openmicroscopy.org/Schemas/OME/2016-06}"
FRAME_TEXT_TAG = 65100


def squares(frame):
    """R, G, B at the centre of the red, green and blue squares (side
    min(w, h) / 8, half a side from the edges; red top left, green top right,
    blue bottom left)."""
    height, width = frame.shape[0], frame.shape[1]
    side = min(width, height) // 8
    margin = side // 2
    y_top, y_bottom = margin + side // 2, height - margin - side + side // 2
    x_left, x_right = margin + side // 2, width - margin - side + side // 2
    at = lambda x, y: [int(v) for v in frame[y, x, :3]]
    return {"red": at(x_left, y_top), "green": at(x_right, y_top), "blue": at(x_left, y_bottom)}


def main(path):
    facts = {}
    with tifffile.TiffFile(path) as tif:
        tif.pages.useframes = False  # whole pages, with their tags
        facts["frameTexts"] = [
            page.tags[FRAME_TEXT_TAG].value if FRAME_TEXT_TAG in page.tags else None
            for page in tif.pages
        ]
    with tifffile.TiffFile(path) as tif:
        series = tif.series[0]
        facts["shape"] = list(series.shape)
        facts["dtype"] = str(series.dtype)
        facts["pages"] = len(tif.pages)
        facts["bigtiff"] = tif.is_bigtiff
        facts["is_ome"] = tif.is_ome
        facts["compression"] = int(tif.pages[0].compression)
        data = series.asarray()
        first = data[0] if len(series.shape) > (3 if data.shape[-1] == 3 else 2) else data
        if first.ndim == 3 and first.shape[-1] >= 3:
            facts["squares"] = squares(first)
        facts["mean"] = float(data.mean())
        if tif.is_ome:
            root = ET.fromstring(tif.ome_metadata)
            pixels = root.find(f"{OME}Image/{OME}Pixels")
            facts["pixels"] = dict(pixels.attrib)
            facts["planes"] = [dict(p.attrib) for p in pixels.findall(f"{OME}Plane")]
            facts["channels"] = [dict(c.attrib) for c in pixels.findall(f"{OME}Channel")]
            facts["properties"] = {
                m.get("K"): m.text or ""
                for m in root.iter(f"{OME}M")
            }
    print(json.dumps(facts))


if __name__ == "__main__":
    main(sys.argv[1])
