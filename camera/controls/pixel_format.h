// The SDK's pixel formats, by the index option 26 reports: each has the name
// the "PixelType" property shows and a bit depth, which decides the bytes
// per pixel of the frame buffer. The table is the SDK's own
// (sdk::PixelFormats, interface/sdk_vocabulary.h).
//
// Indexes outside the table (or a failed read) fall back to the first entry,
// "RAW8" at 8 bits, so no look-up leaves the table.
#pragma once

#include <string_view>

#include "interface/sdk_vocabulary.h"

namespace qv {

using PixelFormat = sdk::PixelFormat;

// The format at index, or "RAW8"/8 for an index outside the table.
const PixelFormat& PixelFormatAt(int index);

// The first index whose name equals name exactly, or -1.
int FindPixelFormat(std::string_view name);

// Bytes per pixel of the delivered image: 1 (mono) or 4 (colour), doubled
// for a depth above 8 bits.
unsigned BytesPerPixelFor(bool monochrome, unsigned depth);

}  // namespace qv
