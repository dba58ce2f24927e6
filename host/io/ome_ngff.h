// The rules of an OME-NGFF 0.4 image on Zarr v2, as this recorder writes it:
// the metadata documents and where each chunk lives. Nothing here touches a
// file; zarr_writer.h writes what these return.
//
// The store (NAME.ome.zarr/):
//   .zgroup            {"zarr_format": 2}
//   .zattrs            "multiscales" (one level, axes t, c, y, x), "omero"
//                      (channels, display window) and "quorvex": the
//                      acquisition (creator, start, frames described, the
//                      camera's properties, and per frame its DeltaT in
//                      seconds, ExposureTime in milliseconds, its text and
//                      the host's per-frame entries: the camera's frame
//                      number and time, the geometry (frame_stamp.h))
//   0/.zarray          the full-resolution array: shape (frames, channels,
//                      height, width), one chunk per frame or per band of
//                      whole rows for large frames, "/" as separator
//   0/T/0/B/0          the chunk of frame T, band B (all channels in it)
// Grey images have one channel, colour images three (R, G, B planes).
//
// Several images in one store (the cameras of one run, zarr_collection.h),
// laid out as multi-image OME-Zarr readers (Bio-Formats, ome-zarr-py) expect:
//   .zgroup, .zattrs   the root group, {"bioformats2raw.layout": 3}
//   K/                 image K (0, 1, ...), an image store as above
//   OME/.zgroup, OME/.zattrs
//                      {"series": ["0", "1", ...]}: the images present
// A physical pixel size of 0 (unknown) leaves the space axes without a unit
// and with a scale of 1; the time axis' scale is the mean interval between
// frames, or 1 when fewer than two frames have a time.
//
// Thread-safety: pure functions.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/io/ome_xml.h"
#include "host/io/tiff_writer.h"

namespace qv::host {

// The one resolution level written: the array's directory in the group.
inline constexpr const char* kFullResolution = "0";
inline constexpr const char* kNgffVersion = "0.4";
// A chunk holds a whole frame unless that is larger than this; then bands of
// whole rows of at most this size.
inline constexpr size_t kMaxChunkBytes = 16 << 20;
// The chunk compressors: Blosc with zstd or lz4 (numcodecs' names), or none.
enum class ZarrCompression { None, Zstd, Lz4 };
// Blosc's level. Blosc runs zstd at level 2 * kBloscLevel - 1: level 3, as
// the TIFF writer's zstd, fast enough to follow a camera on one core (Blosc's
// default 5 means zstd 9, several times slower for a few per cent).
inline constexpr int kBloscLevel = 2;

// The array's geometry and encoding.
struct ZarrArrayLayout {
  uint64_t frames = 0;          // t
  unsigned channels = 1;        // c: 1 grey, 3 colour
  unsigned height = 0;          // y
  unsigned width = 0;           // x
  unsigned componentBytes = 1;  // 1 or 2 (unsigned, little-endian)
  unsigned chunkRows = 0;       // y of one chunk
  ZarrCompression compression = ZarrCompression::Zstd;

  size_t chunkBytes() const { return size_t{channels} * chunkRows * width * componentBytes; }
  unsigned bands() const { return (height + chunkRows - 1) / chunkRows; }
};

// Rows of one chunk: the whole frame if it fits kMaxChunkBytes (or
// `maxChunkBytes`), else the most rows that do (at least one).
unsigned ChunkRows(unsigned width, unsigned height, unsigned channels, unsigned componentBytes,
                   size_t maxChunkBytes = kMaxChunkBytes);

// Byte shuffle helps 16-bit samples compress; 8-bit ones have nothing to shuffle.
bool Shuffles(const ZarrArrayLayout& layout);

// 0/.zarray
nlohmann::json ArrayMetadata(const ZarrArrayLayout& layout);
// .zgroup
nlohmann::json GroupMetadata();

// Several images in one store: the group of their series list, the root's
// .zattrs, and OME/.zattrs listing `images` (their groups' names).
inline constexpr const char* kSeriesGroup = "OME";
nlohmann::json CollectionAttributes();
nlohmann::json SeriesAttributes(const std::vector<std::string>& images);

// What .zattrs says: the image and one entry per frame described.
struct NgffImage {
  AcquisitionInfo acquisition;
  unsigned channels = 1;
  unsigned componentBytes = 1;
  std::vector<OmePlane> planes;    // one per frame, in order
  std::vector<std::string> texts;  // each frame's own text
  // Each frame's per-frame entries (frame_stamp.h) as a JSON object text;
  // they join the frame's entry in "planes" under their own names.
  std::vector<std::string> fields;
};
nlohmann::json ImageAttributes(const NgffImage& image);

// The chunk's key relative to the array's directory: "T/0/B/0".
std::string ChunkKey(uint64_t frame, unsigned band);

// A document as it goes into a file; bytes that are not UTF-8 become U+FFFD
// instead of failing.
std::string MetadataText(const nlohmann::json& document);

// "zstd", "lz4", "none"; "" asks for the default (zstd). False for other names.
bool ZarrCompressionNamed(const std::string& name, ZarrCompression* compression);

}  // namespace qv::host
