// The layouts and compressions the TIFF writer offers.
#pragma once

namespace qv::host::cli {

enum class TiffFormat {
  Plain,  // one page per frame, grey or RGBA, the frame's text as description
  Ome,    // OME-TIFF: OME-XML in the first page, grey or interleaved RGB
};

enum class TiffCompression { None, Deflate, Zstd };

}  // namespace qv::host::cli
