// The layouts and compressions the TIFF writer offers, and the file names
// each of the host's writers is chosen by (TIFF or OME-Zarr).
#pragma once

#include <string>

namespace qv::host {

enum class TiffFormat {
  Plain,  // one page per frame, grey or RGBA, the frame's text as description
  Ome,    // OME-TIFF: OME-XML in the first page, grey or interleaved RGB
};

enum class TiffCompression { None, Deflate, Zstd };

// The layout a file name asks for: ".ome.tif" or ".ome.tiff" is OME-TIFF,
// anything else plain TIFF. Every tool names its files by this one rule.
TiffFormat FormatForName(const std::string& path);

// True for the names of the files the writer makes: ".tif" or ".tiff", in any
// case. Any other name (x.png, x.jpg) would get a TIFF file the name does not
// announce.
bool IsTiffName(const std::string& path);

// True for NAME.ome.zarr, in any case: the names the OME-Zarr writer
// (zarr_writer.h) is chosen for. A bare ".ome.zarr" names no store.
bool IsZarrName(const std::string& path);

}  // namespace qv::host
