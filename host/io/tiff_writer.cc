#include "host/io/tiff_writer.h"

#include <tiffio.h>

#include <algorithm>
#include <boost/format.hpp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/io/strip_codec.h"
#include "host/io/tiff_description.h"
#include "host/io/tiff_file_order.h"

namespace qv::host {
namespace {

// libtiff's own messages go into our one-line errors instead of stderr.
thread_local std::string lastTiffMessage;

void KeepMessage(const char*, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  lastTiffMessage = text;
}

void IgnoreWarning(const char*, const char*, va_list) {}

// The private per-page text tag, known to every TIFF opened from here on.
TIFFExtendProc previousExtender = nullptr;
const TIFFFieldInfo kFrameTextField[] = {{static_cast<ttag_t>(kFrameTextTag), -1, -1, TIFF_ASCII,
                                          FIELD_CUSTOM, 1, 0, const_cast<char*>("FrameMetadata")}};

void AddFrameTextTag(TIFF* tiff) {
  TIFFMergeFieldInfo(tiff, kFrameTextField, 1);
  if (previousExtender != nullptr) previousExtender(tiff);
}

void InstallHandlers() {
  static const bool installed = [] {
    TIFFSetErrorHandler(KeepMessage);
    TIFFSetWarningHandler(IgnoreWarning);
    previousExtender = TIFFSetTagExtender(AddFrameTextTag);
    return true;
  }();
  (void)installed;
  lastTiffMessage.clear();
}

// ": <libtiff's message>", without the file name it repeats.
std::string Cause(const std::string& path) {
  std::string text = lastTiffMessage;
  if (text.rfind(path + ": ", 0) == 0) text.erase(0, path.size() + 2);
  return text.empty() ? "" : ": " + text;
}

uint16_t CodecOf(TiffCompression compression) {
  switch (compression) {
    case TiffCompression::Deflate:
      return COMPRESSION_ADOBE_DEFLATE;
    case TiffCompression::Zstd:
      return COMPRESSION_ZSTD;
    case TiffCompression::None:
      break;
  }
  return COMPRESSION_NONE;
}

const char* CodecName(TiffCompression compression) {
  return compression == TiffCompression::Zstd ? "zstd" : "deflate";
}

// libtiff's client I/O over a DirectFile.
DirectFile& FileOf(thandle_t handle) { return *static_cast<DirectFile*>(handle); }
tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t bytes) {
  return FileOf(handle).Read(data, static_cast<size_t>(bytes));
}
tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t bytes) {
  return FileOf(handle).Write(data, static_cast<size_t>(bytes));
}
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  return FileOf(handle).Seek(static_cast<int64_t>(offset), whence);
}
toff_t SizeProc(thandle_t handle) { return FileOf(handle).Size(); }
int CloseProc(thandle_t) { return 0; }  // the writer closes its DirectFile itself
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// What the final OME-XML may add to each planned plane (its DeltaT and
// ExposureTime), reserved in the first page's description.
constexpr size_t kPlaneValueBytes = 112;
// Above this many planned pages the reservation (about 160 bytes a page)
// would make the first page's description a large file of its own: the
// first page then describes itself only, and Close() rewrites it at the end.
constexpr unsigned kMaxPlannedPages = 20000;

}  // namespace

// What a page costs beyond its pixels: its directory, its description and
// its share of the OME-XML.
constexpr double kPageOverheadBytes = 64 * 1024;

double ExpectedFileBytes(double frames, double frameBytes) {
  return frames * (frameBytes + kPageOverheadBytes);
}

std::unique_ptr<TiffWriter> TiffWriter::Create(const std::string& path,
                                               const TiffWriterOptions& options,
                                               std::string* error) {
  InstallHandlers();
  const uint16_t codec = CodecOf(options.compression);
  if (codec != COMPRESSION_NONE && !TIFFIsCODECConfigured(codec)) {
    *error = (boost::format("cannot write %s: this libtiff has no %s compression") % path %
              CodecName(options.compression))
                 .str();
    return nullptr;
  }
  const bool big = options.expectedBytes > options.bigTiffThreshold;
  std::string cause;
  std::unique_ptr<DirectFile> disk = DirectFile::Create(path, &cause);
  if (disk == nullptr) {
    *error = (boost::format("cannot create the TIFF file %s: %s") % path % cause).str();
    return nullptr;
  }
  TIFF* tiff = TIFFClientOpen(path.c_str(), big ? "w8m" : "wm", disk.get(), ReadProc, WriteProc,
                              SeekProc, CloseProc, SizeProc, MapProc, UnmapProc);
  if (tiff == nullptr) {
    *error = (boost::format("cannot create the TIFF file %s%s") % path % Cause(path)).str();
    return nullptr;
  }
  return std::unique_ptr<TiffWriter>(new TiffWriter(std::move(disk), tiff, path, options, big));
}

TiffWriter::TiffWriter(std::unique_ptr<DirectFile> output, TIFF* file, std::string path,
                       const TiffWriterOptions& writerOptions, bool bigTiff)
    : disk(std::move(output)),
      tiff(file),
      filePath(std::move(path)),
      options(writerOptions),
      isBigTiff(bigTiff) {
  if (options.compression != TiffCompression::None) {
    compressor = std::make_unique<StripCompressor>(options.compression, options.format,
                                                   options.compressionThreads);
  }
}

std::unique_ptr<TiffWriter> TiffWriter::Create(const std::string& path, double expectedBytes,
                                               std::string* error) {
  TiffWriterOptions options;
  options.expectedBytes = expectedBytes;
  return Create(path, options, error);
}

TiffWriter::~TiffWriter() {
  std::string ignored;
  Close(&ignored);
}

bool TiffWriter::Accepts(const ImageView& image, std::string* error) const {
  const unsigned bpp = image.bytesPerPixel;
  if (image.pixels == nullptr || image.width == 0 || image.height == 0 ||
      (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8)) {
    *error = (boost::format("cannot write a %ux%u image of %u bytes per pixel to %s") %
              image.width % image.height % bpp % filePath)
                 .str();
    return false;
  }
  if (options.format == TiffFormat::Ome && pageCount > 0 &&
      (image.width != first.width || image.height != first.height ||
       image.bytesPerPixel != first.bytesPerPixel)) {
    *error = (boost::format("cannot add a %ux%u image of %u bytes per pixel to the OME-TIFF "
                            "series %s of %ux%u images of %u bytes per pixel") %
              image.width % image.height % bpp % filePath % first.width % first.height %
              first.bytesPerPixel)
                 .str();
    return false;
  }
  return true;
}

// Colour and compressed pages: strips of about kStripBytes. Uncompressed
// grey plain pages: one strip, since the kernel copies one large write
// fastest. OME-TIFF pages have at least two: Close() rewrites the first
// page's directory through libtiff, which would cut a single uncompressed
// strip into one strip per row, and then the first page would no longer
// match the others.
uint32_t RowsPerStrip(const ImageView& image, TiffFormat format, TiffCompression compression) {
  const size_t imageBytes = FileBytes(image, format);
  const bool ome = format == TiffFormat::Ome;
  size_t strips = 1;
  if (image.colour() || compression != TiffCompression::None) {
    strips = (imageBytes + kStripBytes - 1) / kStripBytes;
  } else if (ome) {
    strips = (imageBytes + kLargeStripBytes - 1) / kLargeStripBytes;
  }
  if (ome) strips = std::max(strips, kOmeMinimumStrips);
  strips = std::clamp<size_t>(strips, 1, image.height);
  return static_cast<uint32_t>((image.height + strips - 1) / strips);
}

void TiffWriter::SetTags(const ImageView& image, const std::string& description,
                         const std::string& text) {
  const unsigned samples = SamplesInFile(image, options.format);
  const uint32_t rowsPerStrip = RowsPerStrip(image, options.format, options.compression);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, image.componentBytes() * 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, CodecOf(options.compression));
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  TIFFSetField(tiff, TIFFTAG_SOFTWARE, "mmgr-host");
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  if (samples == 4) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  } else {
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  }
  if (!description.empty()) TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
  if (!text.empty()) TIFFSetField(tiff, static_cast<ttag_t>(kFrameTextTag), text.c_str());
}

// Strip by strip: the observer, the reorder and the write read the same rows
// one after the other, while they are in the cache. Native byte order and no
// predictor: libtiff writes an uncompressed strip as it is (one write call).
// Compressed pages go through the pool (WriteCompressedStrips).
bool TiffWriter::WriteStrips(const ImageView& image, const BandObserver& observer) {
  uint32_t rowsPerStrip = 0;
  TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (rowsPerStrip == 0) return false;
  if (compressor != nullptr) return WriteCompressedStrips(image, rowsPerStrip, observer);
  const size_t rowBytes = size_t{image.width} * image.bytesPerPixel;
  uint32_t strip = 0;
  for (uint32_t row = 0; row < image.height; row += rowsPerStrip, ++strip) {
    const ImageView rows{image.pixels + row * rowBytes, image.width,
                         std::min(rowsPerStrip, image.height - row), image.bytesPerPixel};
    if (observer) observer(rows);
    void* data = const_cast<unsigned char*>(ToFileOrder(rows, options.format, &scratch));
    const tmsize_t fileBytes = static_cast<tmsize_t>(FileBytes(rows, options.format));
    if (strip == 0) disk->LineUpEnd(data, static_cast<size_t>(fileBytes));  // no copy of the pixels
    if (TIFFWriteEncodedStrip(tiff, strip, data, fileBytes) < 0) return false;
  }
  return strip == TIFFNumberOfStrips(tiff);
}

// The strips are compressed on every core (strip_compressor.h) and written
// as they are, in order, while the later ones are still being compressed.
bool TiffWriter::WriteCompressedStrips(const ImageView& image, uint32_t rowsPerStrip,
                                       const BandObserver& observer) {
  uint32_t written = 0;
  const auto write = [this, &written](uint32_t strip, const unsigned char* data, size_t bytes) {
    ++written;
    return TIFFWriteRawStrip(tiff, strip, const_cast<unsigned char*>(data),
                             static_cast<tmsize_t>(bytes)) >= 0;
  };
  std::string cause;
  if (!compressor->CompressPage(image, rowsPerStrip, observer, write, &cause)) {
    if (!cause.empty()) lastTiffMessage = cause;
    return false;
  }
  return written == TIFFNumberOfStrips(tiff);
}

OmeImage TiffWriter::Describe(const ImageView& image) const {
  OmeImage ome;
  ome.name = acquisition.name;
  ome.creator = acquisition.creator;
  ome.acquired = acquisition.acquired;
  ome.sizeX = image.width;
  ome.sizeY = image.height;
  ome.samples = SamplesInFile(image, TiffFormat::Ome);
  ome.sampleBits = image.componentBytes() * 8;
  ome.significantBits = acquisition.significantBits;
  ome.physicalSizeUm = acquisition.pixelSizeUm;
  ome.channelNames = acquisition.channelNames;
  ome.properties = acquisition.properties;
  ome.planes = planes;
  return ome;
}

bool TiffWriter::WritePage(const ImageView& image, const PageInfo& page, std::string* error,
                           const BandObserver& observer) {
  if (tiff == nullptr || failed) {
    *error = (boost::format("%s is %s") % filePath % (failed ? "unfinished" : "closed")).str();
    return false;
  }
  if (!Accepts(image, error)) return false;
  lastTiffMessage.clear();
  const bool ome = options.format == TiffFormat::Ome;
  std::string description = page.text;
  if (ome) {
    planes.push_back({page.deltaTSeconds, page.exposureMs});
    description.clear();
    if (pageCount == 0) description = firstDescription = FirstOmeDescription(image);
  }
  SetTags(image, description, ome ? page.text : "");
  // The page is on disk before the previous directory links to it (Commit).
  if (!WriteStrips(image, observer) || !TIFFWriteDirectory(tiff) || !disk->Commit()) {
    if (ome) planes.pop_back();
    *error = PageFailure();
    return false;
  }
  if (pageCount == 0) first = {nullptr, image.width, image.height, image.bytesPerPixel};
  ++pageCount;
  return true;
}

// A failed page ends the file at the pages before it: what the disk got of
// this page is cut off again (freeing the space it took).
std::string TiffWriter::PageFailure() {
  failed = true;
  const int cause = disk->failure();
  if (cause != 0) {
    disk->Rollback();
    ForgetUnsettledPages();
  }
  if (IsDiskFull(cause)) {
    return DiskFullText(pageCount, filePath, std::strerror(cause));
  }
  const std::string why = cause != 0 ? ": " + std::string(std::strerror(cause)) : Cause(filePath);
  return (boost::format("writing page %u of %s failed%s") % (pageCount + 1) % filePath % why).str();
}

// The disk writes run behind the pages: after a failed write the file holds
// only the pages whose bytes and link reached the disk (one Commit() each).
void TiffWriter::ForgetUnsettledPages() {
  disk->Settle();
  pageCount = static_cast<unsigned>(std::min<uint64_t>(pageCount, disk->settledCommits()));
  if (planes.size() > pageCount) planes.resize(pageCount);
}

// With a plan: the planned SizeT, and room for the final XML's plane values.
std::string TiffWriter::FirstOmeDescription(const ImageView& image) {
  if (options.expectedPages <= planes.size() || options.expectedPages > kMaxPlannedPages) {
    return OmeXml(Describe(image));
  }
  OmeImage planned = Describe(image);
  planned.planes.assign(options.expectedPages, OmePlane{NAN, NAN});
  std::string xml = OmeXml(planned);
  xml.resize(xml.size() + options.expectedPages * kPlaneValueBytes, ' ');
  return xml;
}

// The first page was written when only one plane was known: its description
// is replaced in place (libtiff re-writes that directory at the end of the
// file and relinks it), so SizeT and the planes match the pages written.
bool TiffWriter::RewriteOmeDescription(std::string* error) {
  const std::string xml = OmeXml(Describe(first));
  if (xml == firstDescription) return true;
  std::string cause;
  switch (ReplaceFirstDescription(filePath, xml, &cause)) {
    case InPlace::Done:
      return true;
    case InPlace::Failed:
      *error = (boost::format("finishing the OME-XML of %s failed: %s") % filePath % cause).str();
      return false;
    case InPlace::NoRoom:
      break;  // more pages than planned: the directory is written anew
  }
  TIFF* reopened = TIFFOpen(filePath.c_str(), "r+c");  // c: strips as written, not chopped
  const bool done = reopened != nullptr && TIFFSetDirectory(reopened, 0) &&
                    TIFFSetField(reopened, TIFFTAG_IMAGEDESCRIPTION, xml.c_str()) &&
                    TIFFRewriteDirectory(reopened);
  if (reopened != nullptr) TIFFClose(reopened);
  if (!done) {
    *error =
        (boost::format("finishing the OME-XML of %s failed%s") % filePath % Cause(filePath)).str();
  }
  return done;
}

bool TiffWriter::Close(std::string* error) {
  if (tiff == nullptr) return true;
  lastTiffMessage.clear();
  const bool flushed = failed || TIFFFlush(tiff) == 1;
  TIFFClose(tiff);
  tiff = nullptr;
  const bool closed = disk->Close();  // after a failed page: cut back to the pages before it
  if (!failed && !closed && disk->failure() != 0) ForgetUnsettledPages();
  if (!failed && !closed && disk->DiskFull()) {  // the last pages' writes found the disk full
    *error = DiskFullText(pageCount, filePath, std::strerror(disk->failure()));
    std::string ignored;
    if (options.format == TiffFormat::Ome && pageCount > 0) RewriteOmeDescription(&ignored);
    return false;
  }
  if (!failed && (!flushed || !closed)) {
    const std::string why =
        disk->failure() != 0 ? ": " + std::string(std::strerror(disk->failure())) : Cause(filePath);
    *error = (boost::format("finishing %s failed%s") % filePath % why).str();
    return false;
  }
  if (options.format == TiffFormat::Ome && pageCount > 0) return RewriteOmeDescription(error);
  return true;
}

}  // namespace qv::host
