// Scene pictures from TIFF files (libtiff): 8- or 16-bit grey or RGB,
// contiguous samples, any strip or tile layout libtiff can read as scanlines.
#include <tiffio.h>

#include <memory>

#include "sim/scene.h"

namespace qv::sim {
namespace {

// Checked against both sides before any buffer is sized, so the largest picture accepted is 32768
// x 32768 pixels; anything wider or taller fails with "has no usable size" rather than being
// scaled down.
constexpr uint32_t kMaxSide = 1u << 15;  // larger pictures are refused, not scaled

// Deleter for the unique_ptr below, so every return path, early or not, closes the file.
struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

// libtiff reports through handlers; the caller reports one line itself.
void Quiet(const char*, const char*, va_list) {}

}  // namespace

// Swaps libtiff's error and warning handlers for Quiet while reading, so libtiff prints nothing
// and the caller reports one line. Both handlers are put back on every exit: by fail on each
// refusal and at the end on success.
std::shared_ptr<const SceneImage> LoadSceneImage(const std::string& path, std::string* error) {
  const TIFFErrorHandler oldError = TIFFSetErrorHandler(Quiet);
  const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(Quiet);
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "r"));
  // Restores both handlers before writing the reason. The TIFF itself is closed by the unique_ptr
  // when the function returns.
  auto fail = [&](const char* why) {
    TIFFSetErrorHandler(oldError);
    TIFFSetWarningHandler(oldWarning);
    *error = why;
    return std::shared_ptr<const SceneImage>();
  };
  if (!tif) return fail("cannot be read as a TIFF file");
  uint32_t width = 0, height = 0;
  // These defaults apply only where TIFFGetFieldDefaulted cannot supply a tag. Width and height
  // stay 0 when their tags are absent, and the size check then refuses the file.
  uint16_t bits = 0, samples = 1, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    return fail("has no usable size");
  if ((bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT)
    return fail("is not 8- or 16-bit unsigned");
  // Four samples per pixel are accepted: components becomes 3, sample() reads only indices 0 to 2,
  // and the stride k still steps over all four.
  if ((samples != 1 && samples != 3 && samples != 4) || planar != PLANARCONFIG_CONTIG)
    return fail("is neither grey nor interleaved RGB");
  auto image = std::make_shared<SceneImage>();
  image->width = width;
  image->height = height;
  image->components = samples == 1 ? 1 : 3;
  image->values.resize(static_cast<size_t>(width) * height * image->components);
  const tmsize_t lineBytes = TIFFScanlineSize(tif.get());
  // Makes sure the row buffer holds every byte sample() reads; for example, a 640-pixel RGB 16-bit
  // row needs 640 x 3 x 16 / 8 = 3840 bytes.
  if (lineBytes < static_cast<tmsize_t>(width) * samples * bits / 8)
    return fail("has an unexpected row size");
  std::vector<unsigned char> line(static_cast<size_t>(lineBytes));
  // Maps the file's full range to 1.0, so the values land in 0 .. 1 as SceneImage expects.
  const float full = bits == 8 ? 255.0f : 65535.0f;
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif.get(), line.data(), y, 0) < 0) return fail("is truncated");
    float* out = &image->values[static_cast<size_t>(y) * width * image->components];
    for (uint32_t x = 0; x < width; ++x) {
      auto sample = [&](unsigned s) {
        // k is the sample's index within the row. For 16 bits, the value is assembled from bytes
        // 2k and 2k + 1, low byte first.
        const size_t k = static_cast<size_t>(x) * samples + s;
        const unsigned v =
            bits == 8 ? line[k] : static_cast<unsigned>(line[2 * k] | line[2 * k + 1] << 8);
        return static_cast<float>(v) / full;
      };
      if (samples == 1) {
        *out++ = sample(0);
      } else {  // R, G, B in the file; blue, green, red in memory
        *out++ = sample(2);
        *out++ = sample(1);
        *out++ = sample(0);
      }
    }
  }
  // The success path restores the handlers just as fail does.
  TIFFSetErrorHandler(oldError);
  TIFFSetWarningHandler(oldWarning);
  return image;
}

}  // namespace qv::sim
