// Writes delivered images as the frames of one OME-NGFF image (OME-Zarr,
// Zarr v2): a directory NAME.ome.zarr laid out as ome_ngff.h describes, one
// chunk per frame (bands of rows for large frames), Blosc-compressed with
// zstd or lz4 (byte shuffle for 16-bit samples) or uncompressed. A library
// class like the TIFF writer: it takes frames and what is known about them
// and knows nothing of the command line.
//
// Every frame must have the first one's size and layout. Grey frames become
// one channel; colour frames (delivered B, G, R, A) three planes R, G, B,
// the alpha filler dropped.
//
// Chunks are written with O_DIRECT where the file system takes it, so a long
// recording runs at the disk's rate (direct_file_series.h).
//
// What a reader sees while the recording runs, or after it was killed:
// each chunk is written under a temporary name and renamed into place, and
// after a frame's last chunk the array's .zarray is rewritten (the same way)
// with the frame count as its first dimension. So the array's shape always
// counts whole frames, every one of them readable; a chunk of an unfinished
// frame may lie beyond the shape, where readers do not look. The group's
// .zattrs (times, texts, properties) grows with each frame, so it is
// rewritten after frames 1, 2, 4, 8, ... and at Close(); its "quorvex" /
// "frames" says how many frames it describes (after a kill, at least half of
// those in the array). A failed write (disk full) leaves the store as it was
// after the last whole frame, and when the disk is full (or the file-size
// limit reached) the message is "disk full after N frames", N = the frames
// in the array.
//
// Errors: Create, WritePage and Close return false/null with a one-line
// message naming the store and the system's cause.
// Thread-safety: none; one writer per thread. Different writers may run on
// different threads. Blosc compresses each chunk on threads of its own, one
// per core, and returns when the chunk is done.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/io/direct_file_series.h"
#include "host/io/frame_file_writer.h"
#include "host/io/ome_ngff.h"
#include "host/io/tiff_writer.h"

namespace qv::host {

struct ZarrWriterOptions {
  ZarrCompression compression = ZarrCompression::Zstd;
  size_t maxChunkBytes = kMaxChunkBytes;
};

// Makes room for a store at `path`: an existing OME-Zarr store (a directory
// with a group file) is removed; anything else of that name is left alone
// and refused, false with the cause.
bool ClearTheWayForZarrStore(const std::string& path, std::string* cause);

class ZarrWriter : public FrameFileWriter {
 public:
  // Creates the store's directory and group. An existing OME-Zarr store of
  // that name is replaced (as a file is); anything else of that name is left
  // alone and refused.
  static std::unique_ptr<ZarrWriter> Create(const std::string& path,
                                            const ZarrWriterOptions& options, std::string* error);
  ~ZarrWriter() override;  // closes (Close() reports failures)
  ZarrWriter(const ZarrWriter&) = delete;
  ZarrWriter& operator=(const ZarrWriter&) = delete;

  void SetAcquisition(AcquisitionInfo info) override { image.acquisition = std::move(info); }
  bool WritePage(const ImageView& frame, const PageInfo& page, std::string* error,
                 const BandObserver& observer = nullptr) override;
  // Writes the final .zattrs.
  bool Close(std::string* error) override;

  unsigned pages() const override { return static_cast<unsigned>(layout.frames); }
  const std::string& path() const override { return storePath; }

 private:
  ZarrWriter(std::string path, const ZarrWriterOptions& writerOptions)
      : storePath(std::move(path)), options(writerOptions) {}
  bool Accepts(const ImageView& frame, std::string* error) const;
  void Begin(const ImageView& frame);
  const unsigned char* ChunkData(const ImageView& rows);
  bool WriteChunk(uint64_t frame, unsigned band, const unsigned char* data, std::string* cause);
  bool WriteAttributes(std::string* cause);

  std::string storePath;
  ZarrWriterOptions options;
  bool closed = false;
  ZarrArrayLayout layout;                 // frames = the frames written
  NgffImage image;                        // planes/texts: one per frame written
  std::vector<unsigned char> chunk;       // one chunk in file order, reused
  DirectFileSeries chunkFiles;            // the chunks' files, their memory reused
  int lastFailure = 0;                    // errno of the page's failed write
};

}  // namespace qv::host
