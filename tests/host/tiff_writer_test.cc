// TIFF pages written by the host open with libtiff and hold the delivered
// pixels: grey as is, colour reordered from B,G,R,A to R,G,B,A.
#include "host/io/tiff_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <vector>

#include "host/cli/image_stats.h"
#include "host/io/pixel_order.h"
#include "tests/host/tiff_facts.h"

namespace qv::host::cli {
namespace {

// Each test gets its own empty file made by mkstemp and removed in TearDown. Files the tests name
// themselves, such as the OME path built from it, are not removed here.
class TiffWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkstemp needs a writable array ending in six X's. It replaces them in place, so `name` holds
    // the real path once it returns.
    char name[] = "/tmp/host_tiff_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // Only the path is kept. The writer and libtiff open the file again by name. If the ASSERT
    // above fails, SetUp stops and the test body does not run.
    close(fd);
    path = name;
  }
  void TearDown() override { unlink(path.c_str()); }
  std::string path;
};

struct Layout {
  // bytesPerPixel is the delivered layout. samples and bits are what the page's TIFF tags must say
  // for it.
  unsigned bytesPerPixel, samples, bits;
};

// The current page's strips one after the other, up to `bytes`; shorter when
// a strip cannot be read.
std::vector<unsigned char> ReadStrips(TIFF* tiff, size_t bytes) {
  // The vector starts at the full page size and is trimmed to what was decoded. A page with an
  // unreadable strip therefore comes back shorter and fails a comparison with its frame.
  std::vector<unsigned char> page(bytes);
  size_t got = 0;
  // Each strip is decoded into the room still left, and reading stops once the page is full even
  // if more strips follow.
  for (uint32_t strip = 0; strip < TIFFNumberOfStrips(tiff) && got < page.size(); ++strip) {
    const tmsize_t n = TIFFReadEncodedStrip(tiff, strip, page.data() + got,
                                            static_cast<tmsize_t>(page.size() - got));
    // TIFFReadEncodedStrip returns -1 on an error, and a zero-length strip would make no progress,
    // so both end the read.
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  page.resize(got);
  return page;
}

TEST_F(TiffWriterTest, WritesEveryLayoutAsPagesThatReadBack) {
  // One byte grey at 8 bits, two bytes grey at 16 bits, and colour at four 8-bit or four 16-bit
  // samples. In the plain file, colour keeps its alpha as a fourth sample.
  const Layout layouts[] = {{1, 1, 8}, {2, 1, 16}, {4, 4, 8}, {8, 4, 16}};
  const unsigned w = 5, h = 3;
  std::vector<std::vector<unsigned char>> images;
  std::string error;
  {
    auto writer = TiffWriter::Create(path, 0, &error);
    ASSERT_NE(writer, nullptr) << error;
    for (const Layout& l : layouts) {
      std::vector<unsigned char> pixels(w * h * l.bytesPerPixel);
      // i*7+1 wraps at 256, so neighbouring channels differ and a swapped channel shows. The first
      // 4-byte pixel is 1,8,15,22.
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 + 1);
      ASSERT_TRUE(writer->WritePage({pixels.data(), w, h, l.bytesPerPixel},
                                    "page " + std::to_string(l.bytesPerPixel), &error))
          << error;
      images.push_back(pixels);
    }
    EXPECT_EQ(writer->pages(), 4u);
    ASSERT_TRUE(writer->Close(&error)) << error;
  }
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  EXPECT_EQ(TIFFNumberOfDirectories(tiff), 4);
  for (size_t page = 0; page < 4; ++page) {
    SCOPED_TRACE(page);
    ASSERT_TRUE(TIFFSetDirectory(tiff, static_cast<uint16_t>(page)));
    const Layout& l = layouts[page];
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0;
    char* description = nullptr;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    // This is an ASSERT because a missing tag would leave `description` null for EXPECT_STREQ.
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description));
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, h);
    EXPECT_EQ(samples, l.samples);
    EXPECT_EQ(bits, l.bits);
    EXPECT_STREQ(description, ("page " + std::to_string(l.bytesPerPixel)).c_str());
    std::vector<unsigned char> read(w * h * l.bytesPerPixel);
    // A 5x3 page fits in one strip, so strip 0 must hold every byte.
    ASSERT_EQ(TIFFReadEncodedStrip(tiff, 0, read.data(), read.size()), tmsize_t(read.size()));
    std::vector<unsigned char> expected = images[page];
    // With c bytes per channel, B sits at offset 0 and R at 2c. The pixel 1,8,15,22 is expected
    // back as 15,8,1,22. At 16 bits, bytes 0-1 trade places with bytes 4-5.
    if (l.samples == 4) {  // R and B trade places, G and A stay
      const unsigned c = l.bits / 8;
      for (size_t p = 0; p < size_t{w} * h; ++p) {
        unsigned char* px = expected.data() + p * 4 * c;
        for (unsigned b = 0; b < c; ++b) std::swap(px[b], px[2 * c + b]);
      }
    }
    EXPECT_EQ(read, expected);
  }
  TIFFClose(tiff);
}

TEST_F(TiffWriterTest, RefusesLayoutsItCannotWrite) {
  std::string error;
  auto writer = TiffWriter::Create(path, 0, &error);
  ASSERT_NE(writer, nullptr);
  // 12 bytes are enough for the 2x2 page at 3 bytes per pixel, which must be refused before any
  // pixel is read.
  unsigned char pixels[12] = {};
  EXPECT_FALSE(writer->WritePage({pixels, 2, 2, 3}, "", &error));
  EXPECT_NE(error.find("3 bytes per pixel"), std::string::npos);
  // A zero width must also be refused. Only the return value is checked here, not the message.
  EXPECT_FALSE(writer->WritePage({pixels, 0, 2, 1}, "", &error));
  // The message must name the path that could not be created.
  EXPECT_EQ(TiffWriter::Create("/nonexistent-dir/x.tiff", 0, &error), nullptr);
  EXPECT_NE(error.find("/nonexistent-dir/x.tiff"), std::string::npos);
}

// Grey: (3+9+6)/3 = 6. The uint16 pair is read as 2-byte samples: (1000+4095)/2 = 2547.5. In
// B,G,R,A the alphas 255 and 0 are skipped: 10..60, mean 210/6 = 35. Counting alpha would make the
// maximum 255.
TEST(ImageStats, CountsGreyAndColourComponentsButNotAlpha) {
  const unsigned char grey[] = {3, 9, 6};
  const uint16_t wide[] = {1000, 4095};
  const unsigned char bgra[] = {10, 20, 30, 255, 40, 50, 60, 0};
  struct Case {
    ImageView image;
    unsigned min, max;
    double mean;
  } cases[] = {
      {{grey, 3, 1, 1}, 3, 9, 6.0},
      {{reinterpret_cast<const unsigned char*>(wide), 2, 1, 2}, 1000, 4095, 2547.5},
      {{bgra, 2, 1, 4}, 10, 60, 35.0},
  };
  for (const Case& c : cases) {
    ImageStats stats;
    ASSERT_TRUE(stats.Add(c.image));
    EXPECT_EQ(stats.minimum(), c.min);
    EXPECT_EQ(stats.maximum(), c.max);
    EXPECT_DOUBLE_EQ(stats.mean(), c.mean);
  }
  // The second Add reads only the first grey value (width 1), 3. Over both images the mean is
  // (3+9+6+3)/4 = 5.25.
  ImageStats two;  // accumulates over images
  two.Add({grey, 3, 1, 1});
  two.Add({grey, 1, 1, 1});
  EXPECT_DOUBLE_EQ(two.mean(), (3 + 9 + 6 + 3) / 4.0);
}

}  // namespace
}  // namespace qv::host::cli

namespace qv::host::cli {
namespace {

// A colour frame as the camera delivers it (B, G, R, A): a red square top
// left on grey, so the channel order can be checked after reading back.
std::vector<unsigned char> BgraFrame(unsigned w, unsigned h, unsigned value) {
  // Every byte starts as `value`. The top-left w/2 by h/2 pixels become B=0, G=0, R=255, A=0,
  // which is 32x24 pixels at 64x48.
  std::vector<unsigned char> frame(size_t{w} * h * 4, static_cast<unsigned char>(value));
  for (unsigned y = 0; y < h / 2; ++y) {
    for (unsigned x = 0; x < w / 2; ++x) {
      unsigned char* px = &frame[(size_t{y} * w + x) * 4];
      px[0] = 0, px[1] = 0, px[2] = 255, px[3] = 0;
    }
  }
  return frame;
}

// It is the same fixture under its own name. Its OME file lives at path + ".ome.tif", which
// TearDown does not remove, so the test unlinks it itself.
class OmeTiffTest : public TiffWriterTest {};

TEST_F(OmeTiffTest, PagesReadBackAsOneSeriesWithItsMetadata) {
  const std::string omePath = path + ".ome.tif";
  const unsigned w = 64, h = 48;
  TiffWriterOptions options;
  options.format = TiffFormat::Ome;
  std::string error;
  auto writer = TiffWriter::Create(omePath, options, &error);
  ASSERT_NE(writer, nullptr) << error;
  AcquisitionInfo info;
  info.name = "Cam <1> & \"2\"";
  info.pixelSizeUm = 3.45;
  info.channelNames = {"RGB"};
  // "a<b" must come back unchanged from the OME metadata, as checked below.
  info.properties = {{"Binning", "2"}, {"Note", "a<b"}};
  writer->SetAcquisition(info);
  const unsigned pages = 3;
  for (unsigned t = 0; t < pages; ++t) {
    const std::vector<unsigned char> frame = BgraFrame(w, h, 10 * t);
    PageInfo page;
    page.text = "frame " + std::to_string(t);
    page.deltaTSeconds = 0.5 * t;
    page.exposureMs = 12.5;
    ASSERT_TRUE(writer->WritePage({frame.data(), w, h, 4}, page, &error)) << error;
  }
  // After three 64x48 pages, a page twice as wide must be refused with "cannot add". The writer
  // still closes cleanly with three pages.
  std::vector<unsigned char> other(size_t{w} * 2 * h * 4);
  EXPECT_FALSE(writer->WritePage({other.data(), w * 2, h, 4}, PageInfo{}, &error));
  EXPECT_NE(error.find("cannot add"), std::string::npos) << error;
  ASSERT_TRUE(writer->Close(&error)) << error;

  const nlohmann::json facts = TiffFacts(omePath);
  unlink(omePath.c_str());
  ASSERT_FALSE(facts.contains("error")) << facts["error"];
  EXPECT_TRUE(facts["is_ome"].get<bool>());
  // OME drops the alpha: 3 pages of 48x64 with 3 samples.
  EXPECT_EQ(facts["shape"], nlohmann::json({pages, h, w, 3}));
  EXPECT_EQ(facts["dtype"], "uint8");
  // SizeT must equal the pages written, 3, not some count fixed before the first page.
  EXPECT_EQ(facts["pixels"]["SizeT"], std::to_string(pages)) << "rewritten at close";
  EXPECT_EQ(facts["pixels"]["SizeC"], "3");
  EXPECT_EQ(facts["pixels"]["PhysicalSizeX"], "3.45");
  ASSERT_EQ(facts["planes"].size(), pages);
  // Plane 2 was written with deltaTSeconds 0.5*2 = 1, which reads back as "1".
  EXPECT_EQ(facts["planes"][2]["DeltaT"], "1");
  EXPECT_EQ(facts["planes"][1]["ExposureTime"], "12.5");
  EXPECT_EQ(facts["planes"][1]["ExposureTimeUnit"], "ms");
  EXPECT_EQ(facts["channels"][0]["Name"], "RGB");
  EXPECT_EQ(facts["properties"]["Note"], "a<b");
  EXPECT_EQ(facts["frameTexts"], nlohmann::json({"frame 0", "frame 1", "frame 2"}));
  // The red square, delivered as B=0, G=0, R=255, must read back as R,G,B 255,0,0.
  EXPECT_EQ(facts["squares"]["red"], nlohmann::json({255, 0, 0}));
}

TEST_F(TiffWriterTest, BigTiffOnlyAboveTheThreshold) {
  const double threshold = 1000;
  // An expected size equal to the threshold must stay classic TIFF, and one byte more must switch
  // to BigTIFF.
  for (const double expected : {threshold, threshold + 1}) {
    SCOPED_TRACE(expected);
    TiffWriterOptions options;
    options.expectedBytes = expected;
    options.bigTiffThreshold = threshold;
    std::string error;
    auto writer = TiffWriter::Create(path, options, &error);
    ASSERT_NE(writer, nullptr) << error;
    // 16 bytes make the 4x4 grey page. Bytes past the first three are zero.
    unsigned char pixels[16] = {1, 2, 3};
    ASSERT_TRUE(writer->WritePage({pixels, 4, 4, 1}, "x", &error)) << error;
    ASSERT_TRUE(writer->Close(&error)) << error;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(TIFFIsBigTIFF(tiff) != 0, expected > threshold);
    TIFFClose(tiff);
  }
}

// Pages of several strips, in every compression and both layouts: the
// strips read back as the frame (colour reordered across strip boundaries),
// and the observer sees each row once, top to bottom, so statistics taken
// there equal those of the whole frame.
TEST_F(TiffWriterTest, PagesOfSeveralStripsHoldTheSamePixels) {
  struct Case {
    TiffCompression compression;
    TiffFormat format;
    unsigned bytesPerPixel;
  };
  const Case cases[] = {{TiffCompression::None, TiffFormat::Ome, 1},
                        {TiffCompression::None, TiffFormat::Plain, 4},
                        {TiffCompression::None, TiffFormat::Ome, 8},
                        {TiffCompression::Deflate, TiffFormat::Plain, 2},
                        {TiffCompression::Zstd, TiffFormat::Ome, 4}};
  // That is 600,000 pixels: 0.6 MB at 1 byte a pixel, up to 4.8 MB at 8.
  const unsigned w = 300, h = 2000;  // 0.6 to 4.8 MB: several strips
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "compression " << int(c.compression) << ", format "
                                      << int(c.format) << ", " << c.bytesPerPixel << " bytes");
    // This view has no pixels. It is used only for bytes(), the frame's size.
    const ImageView image{nullptr, w, h, c.bytesPerPixel};
    std::vector<unsigned char> pixels(image.bytes());
    // i/7 makes runs of equal bytes that wrap every 1792, so the codecs have something to
    // compress.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i / 7);
    const ImageView frame{pixels.data(), w, h, c.bytesPerPixel};
    TiffWriterOptions options;
    options.compression = c.compression;
    options.format = c.format;
    std::string error;
    auto writer = TiffWriter::Create(path, options, &error);
    ASSERT_NE(writer, nullptr) << error;
    ImageStats banded, whole;
    const unsigned char* next = pixels.data();
    unsigned bands = 0;
    // Each band must start where the previous one ended. Bands are thus contiguous, top to bottom,
    // and no row is seen twice. They are counted and fed to the banded statistics.
    const auto observe = [&](const ImageView& rows) {
      EXPECT_EQ(rows.pixels, next) << "band " << bands;
      next = rows.pixels + rows.bytes();
      ++bands;
      banded.Add(rows);
    };
    ASSERT_TRUE(writer->WritePage(frame, PageInfo{}, &error, observe)) << error;
    ASSERT_TRUE(writer->Close(&error)) << error;
    // The last band must end at the frame's end, so the bands covered it all.
    EXPECT_EQ(next, pixels.data() + pixels.size());
    whole.Add(frame);
    EXPECT_EQ(banded.samples(), whole.samples());
    EXPECT_EQ(banded.minimum(), whole.minimum());
    EXPECT_EQ(banded.maximum(), whole.maximum());
    EXPECT_DOUBLE_EQ(banded.mean(), whole.mean());

    std::vector<unsigned char> expected = pixels;
    if (frame.colour()) {
      // OME drops the alpha, leaving three quarters of the bytes: 2.4 MB becomes 1.8 MB at 4 bytes
      // a pixel. The plain file keeps R,G,B,A.
      const bool rgb = c.format == TiffFormat::Ome;
      expected.resize(rgb ? pixels.size() / 4 * 3 : pixels.size());
      const size_t n = size_t{w} * h;
      if (c.bytesPerPixel == 4) {
        (rgb ? BgraToRgb8 : BgraToRgba8)(pixels.data(), expected.data(), n);
      } else {
        (rgb ? BgraToRgb16 : BgraToRgba16)(pixels.data(), expected.data(), n);
      }
    }
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    std::vector<unsigned char> read(expected.size());
    size_t at = 0;
    // Strips are read back to back. The ASSERT stops at the first one that fails to decode.
    for (uint32_t s = 0; s < TIFFNumberOfStrips(tiff); ++s) {
      const tmsize_t n = TIFFReadEncodedStrip(tiff, s, read.data() + at, read.size() - at);
      ASSERT_GT(n, 0);
      at += static_cast<size_t>(n);
    }
    uint16_t codec = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &codec);
    EXPECT_EQ(codec == COMPRESSION_NONE, c.compression == TiffCompression::None);
    EXPECT_GT(TIFFNumberOfStrips(tiff), 1u);
    // The observer must have been called once per strip.
    EXPECT_EQ(bands, TIFFNumberOfStrips(tiff));
    TIFFClose(tiff);
    EXPECT_EQ(at, expected.size());
    // EXPECT_TRUE on == reports only the result on a failure, not megabytes of vector contents.
    EXPECT_TRUE(read == expected);
  }
}

// The block loops must agree with a plain loop for every length, so the
// tails after the last whole block are covered too.
TEST(PixelOrder, BlockLoopsMatchAPlainLoopAtEveryLength) {
  // 41 pixels of 8 bytes is enough for 40 pixels at 16-bit channels.
  std::vector<uint8_t> from(8 * 41);
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<uint8_t>(i * 37 + 11);
  for (size_t pixels = 0; pixels <= 40; ++pixels) {
    SCOPED_TRACE(pixels);
    for (const unsigned c : {1u, 2u}) {
      // 16 bytes of 0xEE past the converted pixels must stay 0xEE. Any write beyond `pixels` shows
      // as a mismatch with the expected copies.
      std::vector<uint8_t> rgba(pixels * 4 * c + 16, 0xEE), rgb(pixels * 3 * c + 16, 0xEE);
      // The planes are stride pixels apart. The 3-pixel gap after each plane must stay 0xEE.
      const size_t stride = pixels + 3;  // planes with a gap between them, left alone
      std::vector<uint8_t> planes(stride * 3 * c, 0xEE);
      std::vector<uint8_t> wantRgba = rgba, wantRgb = rgb, wantPlanes = planes;
      for (size_t p = 0; p < pixels; ++p) {
        const uint8_t* px = &from[p * 4 * c];
        for (unsigned b = 0; b < c; ++b) {
          // This is byte b of each channel, reordered from B,G,R,A at offsets 0, c, 2c, 3c to
          // R,G,B,A.
          const uint8_t order[4] = {px[2 * c + b], px[c + b], px[b], px[3 * c + b]};
          for (unsigned k = 0; k < 4; ++k) wantRgba[(p * 4 + k) * c + b] = order[k];
          for (unsigned k = 0; k < 3; ++k) wantRgb[(p * 3 + k) * c + b] = order[k];
          // Component k of pixel p goes to plane k at pixel p.
          for (unsigned k = 0; k < 3; ++k) wantPlanes[(k * stride + p) * c + b] = order[k];
        }
      }
      (c == 1 ? BgraToRgba8 : BgraToRgba16)(from.data(), rgba.data(), pixels);
      (c == 1 ? BgraToRgb8 : BgraToRgb16)(from.data(), rgb.data(), pixels);
      EXPECT_EQ(rgba, wantRgba) << "RGBA, " << c << " bytes";
      EXPECT_EQ(rgb, wantRgb) << "RGB, " << c << " bytes (nothing written past the end)";
      (c == 1 ? BgraToRgbPlanes8 : BgraToRgbPlanes16)(from.data(), planes.data(), pixels, stride);
      EXPECT_EQ(planes, wantPlanes) << "planes, " << c << " bytes";
    }
  }
}

TEST(ImageStats, VectorisedSumsMatchAPlainLoop) {
  std::vector<unsigned char> data(8 * 1003);
  uint32_t seed = 7;
  for (unsigned char& b : data)
    b = static_cast<unsigned char>((seed = seed * 1103515245 + 12345) >> 16);
  for (const unsigned bpp : {1u, 2u, 4u, 8u}) {
    SCOPED_TRACE(bpp);
    // The size is split as width x 3 rows using nearly all the bytes. At 1 byte a pixel, 8024/1/3
    // = 2674, so 8022 bytes.
    const unsigned width = static_cast<unsigned>(data.size() / bpp / 3), height = 3;
    // bpp 1, 2, 4, 8 give c = 1, 2, 1, 2 bytes a component and step = 1, 1, 4, 4 components a
    // pixel. Colour counts 3 components, skipping alpha.
    const unsigned c = bpp >= 4 ? bpp / 4 : bpp, used = bpp >= 4 ? 3 : 1, step = bpp / c;
    unsigned lo = ~0u, hi = 0;
    uint64_t sum = 0, n = 0;
    for (size_t p = 0; p < size_t{width} * height; ++p) {
      for (unsigned k = 0; k < used; ++k) {
        unsigned v = data[(p * step + k) * c];
        // 16-bit components are read low byte first.
        if (c == 2) v |= unsigned{data[(p * step + k) * c + 1]} << 8;
        lo = std::min(lo, v), hi = std::max(hi, v), sum += v, ++n;
      }
    }
    ImageStats stats;
    ASSERT_TRUE(stats.Add({data.data(), width, height, bpp}));
    EXPECT_EQ(stats.minimum(), lo);
    EXPECT_EQ(stats.maximum(), hi);
    EXPECT_DOUBLE_EQ(stats.mean(), static_cast<double>(sum) / n);
  }
}

// The disk writes run behind the pages, so a full disk may show only at a
// later page or at Close(); either way the message counts the pages the
// file holds, each as written.
TEST_F(TiffWriterTest, AFullDiskLeavesExactlyThePagesItReports) {
  // 512 x 1024 x 2 bytes = 1 MiB a page.
  constexpr unsigned kWidth = 512, kHeight = 1024, kPages = 6;  // 1 MiB a page
  struct Case {
    const char* what;
    size_t limitBytes;
    unsigned pagesLeft;
  };
  const Case cases[] = {
      {"full in the middle: a later page says so", (3 << 20) + (1 << 19), 3},
      {"full at the last page: Close() says so", (5 << 20) + (1 << 19), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<unsigned char>> frames;
    std::string error;
    auto writer = TiffWriter::Create(path, TiffWriterOptions{}, &error);
    ASSERT_NE(writer, nullptr) << error;
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Passing RLIMIT_FSIZE raises SIGXFSZ, which would end the process. Ignored, the write fails
    // with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous;
    limit.rlim_cur = c.limitBytes;
    // Only the soft limit is lowered, and after Create, so making the file is not affected.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool wrote = true;
    // Writing stops at the first refused page. `frames` keeps every page handed over, for the
    // comparison below.
    for (unsigned t = 0; wrote && t < kPages; ++t) {
      frames.emplace_back(kWidth * kHeight * 2, static_cast<unsigned char>(t + 1));
      wrote = writer->WritePage({frames.back().data(), kWidth, kHeight, 2}, PageInfo{}, &error);
    }
    // Close is evaluated before `wrote`, so it runs even after a refused page.
    const bool closed = writer->Close(&error) && wrote;
    // The limit and the handler are restored before any ASSERT below can end the test early.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(closed);
    EXPECT_EQ(writer->pages(), c.pagesLeft);
    // rfind with position 0 only matches at the start, so this checks the message's prefix.
    EXPECT_EQ(error.rfind("disk full after " + std::to_string(c.pagesLeft) + " frames", 0), 0u)
        << error;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(tiff), c.pagesLeft);
    for (unsigned t = 0; t < c.pagesLeft; ++t) {
      ASSERT_TRUE(TIFFSetDirectory(tiff, static_cast<tdir_t>(t)));
      // A page left in the file must hold its own frame's bytes, t+1 throughout.
      EXPECT_TRUE(ReadStrips(tiff, frames[t].size()) == frames[t]) << "page " << t;
    }
    TIFFClose(tiff);
  }
}

// Large uncompressed pages go to disk from the frame's own memory wherever
// the frame lies (the file is padded to line up with it): every page reads
// back whole, plain and OME-TIFF, as the next pages are linked in.
TEST_F(TiffWriterTest, LargePagesFromAnyAddressReadBackWhole) {
  // 1024 x 1200 x 2 = 2,457,600 bytes a page.
  constexpr unsigned kWidth = 1024, kHeight = 1200, kPages = 3;  // 2.4 MB a page, OME in two strips
  struct Case {
    TiffFormat format;
    size_t misalignment;  // of the frame's first byte from a block
  };
  const Case cases[] = {{TiffFormat::Plain, 0}, {TiffFormat::Plain, 16}, {TiffFormat::Plain, 4095},
                        {TiffFormat::Ome, 2}, {TiffFormat::Ome, 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << int(c.format) << ", frame at block + "
                                      << c.misalignment);
    TiffWriterOptions options;
    options.format = c.format;
    std::string error;
    auto writer = TiffWriter::Create(path, options, &error);
    ASSERT_NE(writer, nullptr) << error;
    const size_t frameBytes = size_t{kWidth} * kHeight * 2;
    std::vector<std::vector<unsigned char>> frames;
    // Two extra blocks let the frame start up to 4095 bytes past a 4096 boundary and still fit.
    std::vector<unsigned char> memory(frameBytes + 2 * 4096);
    for (unsigned t = 0; t < kPages; ++t) {
      frames.emplace_back(frameBytes);
      // i/3 + t*7 gives each page different bytes, so a page read back from another page's data
      // fails.
      for (size_t i = 0; i < frameBytes; ++i) frames[t][i] = static_cast<unsigned char>(i / 3 + t * 7);
      const auto address = reinterpret_cast<uintptr_t>(memory.data());
      // This moves to the next 4096 boundary, a full 4096 when already on one, then adds the
      // misalignment. The largest start offset, 8191, still leaves frameBytes of room.
      unsigned char* frame = memory.data() + (4096 - address % 4096) + c.misalignment;
      std::memcpy(frame, frames[t].data(), frameBytes);
      ASSERT_TRUE(writer->WritePage({frame, kWidth, kHeight, 2}, PageInfo{}, &error)) << error;
      // Each page must hold the frame as it was at WritePage, although the same memory is
      // overwritten right after.
      std::memset(frame, 0xEE, frameBytes);  // the caller reuses the frame
    }
    ASSERT_TRUE(writer->Close(&error)) << error;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(TIFFNumberOfDirectories(tiff), kPages);
    for (unsigned t = 0; t < kPages; ++t) {
      ASSERT_TRUE(TIFFSetDirectory(tiff, static_cast<tdir_t>(t)));
      // Every page must read back whole after the later pages are linked in.
      EXPECT_TRUE(ReadStrips(tiff, frames[t].size()) == frames[t]) << "page " << t;
    }
    TIFFClose(tiff);
  }
}

}  // namespace
}  // namespace qv::host::cli
