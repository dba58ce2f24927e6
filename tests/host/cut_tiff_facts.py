"""What tifffile (Debian's /usr/bin/python3) reads from a TIFF file that may
have been cut short: the pages it finds, how many of them read whole, the
first page's shape, and the SizeT the OME-XML announces (if any), as one
JSON object."""
import json
import logging
import re
import sys

import tifffile


def main(path):
    logging.disable(logging.WARNING)  # tifffile's notes about the cut go to its log
    facts = {}
    with tifffile.TiffFile(path) as tif:
        pages = list(tif.pages)
        facts["pages"] = len(pages)
        readable = 0
        for page in pages:
            try:
                data = page.asarray()
            except Exception:  # a page whose pixels are not all there
                break
            if data.shape != pages[0].shape:
                break
            readable += 1
        facts["readable"] = readable
        facts["shape"] = list(pages[0].shape) if pages else []
        description = pages[0].description if pages else ""
        size_t = re.search(r'SizeT="(\d+)"', description)
        facts["sizeT"] = int(size_t.group(1)) if size_t else None
    print(json.dumps(facts))


if __name__ == "__main__":
    main(sys.argv[1])
