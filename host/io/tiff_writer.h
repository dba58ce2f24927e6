// Writes delivered images as pages of one TIFF or OME-TIFF file with
// libtiff. A library class: it takes frames and what is known about them and
// knows nothing of the command line (mmgr-host and the Python module use it).
//
// Layouts (TiffFormat):
// - Plain: 1 or 2 bytes per pixel as 8- or 16-bit grey (min-is-black); 4 or
//   8 bytes per pixel as RGBA with 8- or 16-bit components and an
//   extra-samples tag (unassociated alpha). Each page's ImageDescription is
//   the text given with it. Pages may differ in size.
// - Ome: grey as above, colour as interleaved RGB (the alpha filler is
//   dropped). The first page's ImageDescription holds the OME-XML (SizeT =
//   the pages written, one Plane per page); since a sequence may end early,
//   Close() rewrites that description with the final page count. Each page's
//   own text is kept in the private tag kFrameTextTag. Every page must have
//   the first one's size and layout.
// The camera delivers colour components as B, G, R, A; they are reordered on
// the way into the file, a strip at a time into a reused buffer, nothing else
// is changed. Where the writer passes over the pixels itself (a colour
// reorder, compression) a page is strips of about kStripBytes, small enough
// to stay in the cache from that pass (and the caller's, BandObserver) to the
// write, so the frame is read from memory once. Uncompressed grey pages go to
// the file straight from the frame in large strips (plain: one strip, one
// write; OME: see RowsPerStrip). BigTIFF when the expected size passes the
// threshold (3.5 GiB by default), classic TIFF below.
// Compressed pages (deflate, zstd; no predictor) are compressed a strip at a
// time on every core: the writer owns a pool of threads
// (strip_compressor.h, compressionThreads) and writes each strip as it comes
// out, in order. The strips are those libtiff's own codecs would write.
//
// The file is written through DirectFile (direct_file.h): large aligned
// writes, O_DIRECT where the file system takes it. A large uncompressed
// strip is preceded by up to 4 KiB of zeros (unreferenced) so its pixels
// line up with the file's blocks and go to disk from the frame itself; the
// frame is free again when WritePage returns. Each page is on disk
// before the previous directory links to it, so a file cut short (the
// process killed) reads as the pages before the cut. With expectedPages (up
// to 20000) an
// OME-TIFF's first description announces the planned SizeT and reserves
// room for the final OME-XML, which Close() writes over it in place: the
// count is right even when the disk filled up, and a file cut short still
// announces the plan. A page that fails because the disk is full (or the
// file-size limit is reached) fails with "disk full after N frames",
// N = the pages in the file, and the file is cut back to those pages. The
// disk writes run behind the pages (on the file's I/O thread), so that
// failure may come from a later WritePage or from Close(); pages() then
// counts only the pages that reached the disk.
//
// Errors: Create, WritePage and Close return false/null with a one-line
// message naming the file and libtiff's cause.
// Thread-safety: none; one writer per thread. Different writers may run on
// different threads. A compressing writer's pool threads touch a page only
// while WritePage runs.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/io/direct_file.h"
#include "host/io/frame_file_writer.h"
#include "host/io/image_view.h"
#include "host/io/ome_xml.h"
#include "host/io/strip_compressor.h"
#include "host/io/tiff_format.h"

typedef struct tiff TIFF;

namespace qv::host {

// Above this many expected bytes a file is written as BigTIFF.
constexpr double kBigTiffThreshold = 3.5 * 1024 * 1024 * 1024;
// Private tag (ASCII) holding each OME-TIFF page's own metadata text.
constexpr unsigned kFrameTextTag = 65100;
// Pages the writer passes over (colour, compressed): strips of about this
// many bytes, large writes that still stay in a core's cache.
constexpr size_t kStripBytes = 1 << 20;
// Uncompressed grey OME-TIFF pages: strips of up to this size, at least two.
constexpr size_t kLargeStripBytes = 16 << 20;
constexpr size_t kOmeMinimumStrips = 2;

struct TiffWriterOptions {
  TiffFormat format = TiffFormat::Plain;
  TiffCompression compression = TiffCompression::None;
  double expectedBytes = 0.0;  // what the file is expected to hold, to choose BigTIFF
  double bigTiffThreshold = kBigTiffThreshold;
  unsigned expectedPages = 0;  // OME: the planned SizeT; 0 = unknown
  // Compressed files: the threads compressing a page's strips, the writer's
  // own included (strip_compressor.h); 0 = one per hardware thread.
  unsigned compressionThreads = 0;
};

// The rows in each strip of a page of `image`'s size and layout.
uint32_t RowsPerStrip(const ImageView& image, TiffFormat format, TiffCompression compression);

// The bytes a file of `frames` pages of `frameBytes` pixel bytes may reach
// (directories and descriptions included), to choose BigTIFF.
double ExpectedFileBytes(double frames, double frameBytes);

// What an OME-TIFF file says about the whole acquisition (unused by Plain).
struct AcquisitionInfo {
  std::string name;              // the image's name, e.g. the camera
  std::string creator;           // e.g. "mmgr-host 1.0.0"
  std::string acquired;          // ISO 8601 start time; "" = unknown
  double pixelSizeUm = 0.0;      // 0: unknown
  unsigned significantBits = 0;  // 0: the sample size
  std::vector<std::string> channelNames;
  std::vector<std::pair<std::string, std::string>> properties;  // name, value
};

// What is known about one page.
struct PageInfo {
  std::string text;            // the frame's own metadata text
  double deltaTSeconds = NAN;  // since the acquisition began
  double exposureMs = NAN;
  // The host's per-frame entries (frame_stamp.h) as one JSON object, for a
  // format that keeps them as values beside the text; "" = none.
  std::string fields;
};

class TiffWriter : public FrameFileWriter {
 public:
  static std::unique_ptr<TiffWriter> Create(const std::string& path,
                                            const TiffWriterOptions& options, std::string* error);
  // A plain TIFF, uncompressed.
  static std::unique_ptr<TiffWriter> Create(const std::string& path, double expectedBytes,
                                            std::string* error);
  ~TiffWriter() override;  // closes the file (Close() reports failures)
  TiffWriter(const TiffWriter&) = delete;
  TiffWriter& operator=(const TiffWriter&) = delete;

  // Before the first page.
  void SetAcquisition(AcquisitionInfo info) override { acquisition = std::move(info); }

  bool WritePage(const ImageView& image, const PageInfo& page, std::string* error,
                 const BandObserver& observer = nullptr) override;
  bool WritePage(const ImageView& image, const std::string& text, std::string* error) {
    PageInfo page;
    page.text = text;
    return WritePage(image, page, error);
  }
  bool Close(std::string* error) override;

  unsigned pages() const override { return pageCount; }
  const std::string& path() const override { return filePath; }
  bool bigTiff() const { return isBigTiff; }
  TiffFormat format() const { return options.format; }

 private:
  TiffWriter(std::unique_ptr<DirectFile> output, TIFF* file, std::string path,
             const TiffWriterOptions& writerOptions, bool bigTiff);
  bool Accepts(const ImageView& image, std::string* error) const;
  void SetTags(const ImageView& image, const std::string& description, const std::string& text);
  bool WriteStrips(const ImageView& image, const BandObserver& observer);
  bool WriteCompressedStrips(const ImageView& image, uint32_t rowsPerStrip,
                             const BandObserver& observer);
  OmeImage Describe(const ImageView& image) const;
  bool RewriteOmeDescription(std::string* error);
  std::string FirstOmeDescription(const ImageView& image);
  std::string PageFailure();
  void ForgetUnsettledPages();

  std::unique_ptr<DirectFile> disk;  // under tiff
  TIFF* tiff;
  bool failed = false;  // a page failed: no more pages
  std::string filePath;
  TiffWriterOptions options;
  bool isBigTiff;
  unsigned pageCount = 0;
  AcquisitionInfo acquisition;
  ImageView first;                     // geometry of the first page (pixels unused)
  std::vector<OmePlane> planes;        // OME: one per page written
  std::string firstDescription;        // OME: the XML written into page 1
  std::vector<unsigned char> scratch;  // one reordered colour strip, reused
  std::unique_ptr<StripCompressor> compressor;  // compressed files only
};

}  // namespace qv::host
