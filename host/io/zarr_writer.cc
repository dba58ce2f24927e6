/*
 * Writes each frame as a set of chunk files inside an OME-Zarr directory, then commits the frame
 * by rewriting the array's .zarray with the larger frame count. WritePage checks a frame against
 * the first one's geometry (Accepts), fixes that geometry on the first frame (Begin), cuts the
 * frame into bands of chunkRows rows, puts each band in chunk order (ChunkData) and passes it to
 * WriteChunk, which compresses it with Blosc and stores it through DirectFileSeries. layout grows
 * only after .zarray is on disk. Close writes the final .zattrs once.
 */
#include "host/io/zarr_writer.h"

#include <blosc.h>

#include <algorithm>
#include <boost/format.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "host/io/atomic_file.h"
#include "host/io/direct_file_series.h"
#include "host/io/disk_full.h"
#include "host/io/pixel_order.h"

// The array's dtype says little-endian ("<u2"); frames are written as they
// are in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "16-bit samples are written natively");

namespace qv::host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGroupFile = ".zgroup";
constexpr const char* kAttributesFile = ".zattrs";
constexpr const char* kArrayFile = ".zarray";

std::string Join(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

// Metadata goes through WriteFileAtomically, so a reader sees either the old document or the new
// one; `failure`, when given, receives the errno that IsDiskFull later inspects.
bool WriteDocument(const std::string& path, const nlohmann::json& document, std::string* cause,
                   int* failure = nullptr) {
  const std::string text = MetadataText(document);
  return WriteFileAtomically(path, text.data(), text.size(), cause, failure);
}

// Blosc splits a chunk into blocks and compresses them on this many of its
// own threads, one per core: a 16-bit camera outruns one core's zstd.
int CompressionThreads() {
  // hardware_concurrency may report 0 when unknown; the max keeps at least one thread.
  static const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  return threads;
}

// After frames 1, 2, 4, 8, ...: the attributes grow with each frame, so
// rewriting them at each would cost the square of the frame count.
bool AttributesDue(uint64_t frames) { return (frames & (frames - 1)) == 0; }

}  // namespace

bool ClearTheWayForZarrStore(const std::string& path, std::string* cause) {
  std::error_code failed;
  // symlink_status does not follow a link, so a link of that name, even one to a store, is not a
  // directory here and is refused rather than removed.
  const fs::file_status status = fs::symlink_status(path, failed);
  if (!fs::exists(status)) return true;
  if (!fs::is_directory(status) || !fs::exists(Join(path, kGroupFile), failed)) {
    *cause = "something that is not an OME-Zarr store has that name";
    return false;
  }
  fs::remove_all(path, failed);
  if (failed) *cause = failed.message();
  return !failed;
}

std::unique_ptr<ZarrWriter> ZarrWriter::Create(const std::string& path,
                                               const ZarrWriterOptions& options,
                                               std::string* error) {
  std::string cause;
  std::error_code failed;
  // The old store goes first, then the array's directory (create_directories makes the store's
  // too), and only then the group file, so a failure at any step skips the later ones.
  bool ok = ClearTheWayForZarrStore(path, &cause);
  if (ok) {
    fs::create_directories(Join(path, kFullResolution), failed);
    if (failed) cause = failed.message();
    ok = !failed && WriteDocument(Join(path, kGroupFile), GroupMetadata(), &cause);
  }
  if (!ok) {
    *error = (boost::format("cannot create the OME-Zarr store %s: %s") % path % cause).str();
    return nullptr;
  }
  return std::unique_ptr<ZarrWriter>(new ZarrWriter(path, options));
}

ZarrWriter::~ZarrWriter() {
  std::string ignored;
  Close(&ignored);
}

bool ZarrWriter::Accepts(const ImageView& frame, std::string* error) const {
  const unsigned bpp = frame.bytesPerPixel;
  if (frame.pixels == nullptr || frame.width == 0 || frame.height == 0 ||
      (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8)) {
    *error = (boost::format("cannot write a %ux%u image of %u bytes per pixel to %s") %
              frame.width % frame.height % bpp % storePath)
                 .str();
    return false;
  }
  const unsigned channels = frame.colour() ? 3 : 1;
  // Only later frames are compared, because Begin lets the first one set the layout. For example,
  // after 640x480 grey frames, a 640x480 colour frame has 3 channels instead of 1 and is refused.
  if (layout.frames > 0 &&
      (frame.width != layout.width || frame.height != layout.height ||
       channels != layout.channels || frame.componentBytes() != layout.componentBytes)) {
    *error = (boost::format("cannot add a %ux%u image of %u bytes per pixel to the OME-Zarr "
                            "series %s of %ux%u images") %
              frame.width % frame.height % bpp % storePath % layout.width % layout.height)
                 .str();
    return false;
  }
  return true;
}

// The first frame fixes the array's geometry.
void ZarrWriter::Begin(const ImageView& frame) {
  layout.channels = frame.colour() ? 3 : 1;
  layout.width = frame.width;
  layout.height = frame.height;
  layout.componentBytes = frame.componentBytes();
  layout.chunkRows = ChunkRows(frame.width, frame.height, layout.channels, layout.componentBytes,
                               options.maxChunkBytes);
  layout.compression = options.compression;
  image.channels = layout.channels;
  image.componentBytes = layout.componentBytes;
}

// One band of rows in the chunk's order: channel planes of chunkRows rows
// each; rows past the frame's end (the last band) stay zero, the array's
// fill value. A whole grey band is the frame's own memory.
const unsigned char* ZarrWriter::ChunkData(const ImageView& rows) {
  // A full-height grey band is already in chunk order and can be passed through without a copy. A
  // shorter last band must be padded with zeros to chunkBytes.
  const size_t pixels = size_t{rows.width} * rows.height;
  if (!rows.colour() && rows.height == layout.chunkRows) return rows.pixels;
  chunk.assign(layout.chunkBytes(), 0);
  if (!rows.colour()) {
    std::memcpy(chunk.data(), rows.pixels, rows.bytes());
  } else {
    const size_t planeStride = size_t{layout.chunkRows} * layout.width;
    (rows.bytesPerPixel == 4 ? BgraToRgbPlanes8 : BgraToRgbPlanes16)(rows.pixels, chunk.data(),
                                                                     pixels, planeStride);
  }
  return chunk.data();
}

bool ZarrWriter::WriteChunk(uint64_t frame, unsigned band, const unsigned char* data,
                            std::string* cause) {
  const std::string file = Join(Join(storePath, kFullResolution), ChunkKey(frame, band));
  std::error_code failed;
  fs::create_directories(fs::path(file).parent_path(), failed);
  if (failed) {
    *cause = failed.message();
    return false;
  }
  const size_t bytes = layout.chunkBytes();
  if (layout.compression == ZarrCompression::None) {
    return chunkFiles.Put(file, data, bytes, cause, &lastFailure);
  }
  // BLOSC_MAX_OVERHEAD is Blosc's worst-case growth, so the output fits even when the data does
  // not compress.
  const size_t room = bytes + BLOSC_MAX_OVERHEAD;
  unsigned char* into = chunkFiles.Reserve(room);
  if (into == nullptr) {
    lastFailure = ENOMEM;
    *cause = std::strerror(ENOMEM);
    return false;
  }
  const char* codec = layout.compression == ZarrCompression::Lz4 ? "lz4" : "zstd";
  // The typesize is componentBytes, so under byte shuffle Blosc groups byte k of every sample
  // together; a blocksize of 0 lets Blosc choose its own.
  const int size = blosc_compress_ctx(
      kBloscLevel, Shuffles(layout) ? BLOSC_SHUFFLE : BLOSC_NOSHUFFLE, layout.componentBytes, bytes,
      data, into, room, codec, 0, CompressionThreads());
  // Blosc returns 0 or a negative number when it fails. lastFailure stays 0, so WritePage reports
  // a plain write failure, not a full disk.
  if (size <= 0) {
    *cause = (boost::format("Blosc could not compress it (%d)") % size).str();
    return false;
  }
  return chunkFiles.PutReserved(file, static_cast<size_t>(size), cause, &lastFailure);
}

bool ZarrWriter::WriteAttributes(std::string* cause) {
  return WriteDocument(Join(storePath, kAttributesFile), ImageAttributes(image), cause,
                       &lastFailure);
}

bool ZarrWriter::WritePage(const ImageView& frame, const PageInfo& page, std::string* error,
                           const BandObserver& observer) {
  // This is reset on each page so that a disk-full verdict rests only on this page's writes.
  lastFailure = 0;
  if (closed) {
    *error = (boost::format("%s is closed") % storePath).str();
    return false;
  }
  if (!Accepts(frame, error)) return false;
  if (layout.frames == 0) Begin(frame);
  const uint64_t number = layout.frames + 1;
  const size_t rowBytes = size_t{frame.width} * frame.bytesPerPixel;
  std::string cause;
  bool ok = true;
  // The loop stops at the first failed chunk. Chunks already written lie beyond the array's shape,
  // and the next page overwrites them because it reuses the same frame index.
  for (unsigned band = 0; ok && band < layout.bands(); ++band) {
    const unsigned row = band * layout.chunkRows;
    // With chunkRows 256, band 3 of a 1000-row frame starts at row 768 and holds min(256, 232) =
    // 232 rows. The observer sees each band before conversion.
    const ImageView rows{frame.pixels + row * rowBytes, frame.width,
                         std::min(layout.chunkRows, frame.height - row), frame.bytesPerPixel};
    if (observer) observer(rows);
    ok = WriteChunk(layout.frames, band, ChunkData(rows), &cause);
  }
  // The frame counts once all its chunks are in place.
  if (ok) {
    // The count grows on a copy and is committed only once .zarray is written, so after a failure
    // pages() and the next frame's index stay unchanged.
    ZarrArrayLayout grown = layout;
    ++grown.frames;
    ok = WriteDocument(Join(Join(storePath, kFullResolution), kArrayFile), ArrayMetadata(grown),
                       &cause, &lastFailure);
    if (ok) layout = grown;
  }
  if (ok) {
    image.planes.push_back({page.deltaTSeconds, page.exposureMs});
    image.texts.push_back(page.text);
    image.fields.push_back(page.fields);
    if (AttributesDue(layout.frames)) ok = WriteAttributes(&cause);
  }
  // The message counts layout.frames, which excludes this page whenever its chunks or its .zarray
  // failed.
  if (!ok && IsDiskFull(lastFailure)) {
    *error = DiskFullText(layout.frames, storePath, cause);
    return false;
  }
  if (!ok) {
    *error =
        (boost::format("writing frame %u of %s failed: %s") % number % storePath % cause).str();
  }
  return ok;
}

bool ZarrWriter::Close(std::string* error) {
  if (closed) return true;
  // The writer is marked closed before writing, so the destructor does not retry a failed final
  // write and WritePage refuses further frames.
  closed = true;
  std::string cause;
  if (!WriteAttributes(&cause)) {
    *error = (boost::format("finishing %s failed: %s") % storePath % cause).str();
    return false;
  }
  return true;
}

}  // namespace qv::host
