// Compressed TIFF pages, whose strips are compressed on several threads:
// every layout reads back with libtiff and with tifffile as the frames that
// went in; the pool hands strips over in order whichever thread finishes
// first, survives a refused strip, and a full disk leaves a file of every
// page written.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/io/pixel_order.h"
#include "host/io/strip_compressor.h"
#include "host/io/tiff_writer.h"
#include "tests/host/tiff_facts.h"

namespace qv::host {
namespace {

// A smooth picture with a little noise, different for each seed: strips
// compress, each to its own size, so they finish at their own times.
std::vector<unsigned char> NoisyFrame(const ImageView& shape, unsigned seed) {
  std::vector<unsigned char> pixels(shape.bytes());
  uint32_t state = seed * 2654435761u + 1;
  for (size_t i = 0; i < pixels.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    const size_t pixel = i / shape.bytesPerPixel;
    pixels[i] = static_cast<unsigned char>(pixel % shape.width / 4 + pixel / shape.width / 8 +
                                           seed * 16 + (state >> 29));
  }
  return pixels;
}

// The frame as the file holds it: colour B,G,R,A becomes R,G,B,A (plain) or
// R,G,B (OME).
std::vector<unsigned char> InFileOrder(const std::vector<unsigned char>& frame,
                                       const ImageView& shape, TiffFormat format) {
  if (!shape.colour()) return frame;
  const bool rgb = format == TiffFormat::Ome;
  const size_t pixels = size_t{shape.width} * shape.height;
  std::vector<unsigned char> out(rgb ? frame.size() / 4 * 3 : frame.size());
  if (shape.bytesPerPixel == 4) {
    (rgb ? BgraToRgb8 : BgraToRgba8)(frame.data(), out.data(), pixels);
  } else {
    (rgb ? BgraToRgb16 : BgraToRgba16)(frame.data(), out.data(), pixels);
  }
  return out;
}

// Each page of a TIFF file as libtiff decodes it, strip after strip.
std::vector<std::vector<unsigned char>> PagesReadByLibtiff(const std::string& path,
                                                           std::vector<uint16_t>* codecs) {
  std::vector<std::vector<unsigned char>> pages;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return pages;
  do {
    std::vector<unsigned char> page;
    std::vector<unsigned char> strip(TIFFStripSize(tiff));
    for (uint32_t s = 0; s < TIFFNumberOfStrips(tiff); ++s) {
      const tmsize_t n = TIFFReadEncodedStrip(tiff, s, strip.data(), strip.size());
      if (n < 0) break;
      page.insert(page.end(), strip.begin(), strip.begin() + n);
    }
    uint16_t codec = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &codec);
    codecs->push_back(codec);
    pages.push_back(std::move(page));
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return pages;
}

// What tests/host/tiff_pixels.py says of each (file, expected raw bytes).
nlohmann::json PixelsReadByTifffile(const std::vector<std::string>& arguments) {
  return PythonFacts(TIFF_PIXELS_SCRIPT, arguments);
}

class CompressedTiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/host_compressed_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir;
};

// Every layout in both compressions, on more threads than strips in some
// pages: libtiff and tifffile (its own zlib, numcodecs' zstd) read each page
// as the frame that went in, and the OME-XML rewritten at Close leaves the
// compressed strips alone.
TEST_F(CompressedTiffTest, EveryLayoutReadsBackWithLibtiffAndTifffile) {
  struct Written {
    std::string what, path;
    std::vector<std::vector<unsigned char>> pages;  // in file order
    uint16_t codec;
  };
  std::vector<Written> files;
  std::vector<std::string> arguments;
  const unsigned pageCount = 2;
  for (const TiffFormat format : {TiffFormat::Plain, TiffFormat::Ome}) {
    for (const unsigned bytesPerPixel : {1u, 2u, 4u, 8u}) {
      for (const TiffCompression compression : {TiffCompression::Deflate, TiffCompression::Zstd}) {
        Written file;
        file.what = std::string(format == TiffFormat::Ome ? "OME" : "plain") + ", " +
                    std::to_string(bytesPerPixel) + " bytes per pixel, " +
                    (compression == TiffCompression::Zstd ? "zstd" : "deflate");
        file.path = dir + "/" + std::to_string(files.size()) +
                    (format == TiffFormat::Ome ? ".ome.tif" : ".tif");
        file.codec =
            compression == TiffCompression::Zstd ? COMPRESSION_ZSTD : COMPRESSION_ADOBE_DEFLATE;
        SCOPED_TRACE(file.what);
        TiffWriterOptions options;
        options.format = format;
        options.compression = compression;
        options.compressionThreads = 4;
        std::string error;
        auto writer = TiffWriter::Create(file.path, options, &error);
        ASSERT_NE(writer, nullptr) << error;
        const ImageView shape{nullptr, 500, 1100, bytesPerPixel};  // 1 to 5 strips
        for (unsigned t = 0; t < pageCount; ++t) {
          const std::vector<unsigned char> frame = NoisyFrame(shape, t + bytesPerPixel);
          PageInfo page;
          page.text = "frame " + std::to_string(t);
          ASSERT_TRUE(writer->WritePage({frame.data(), 500, 1100, bytesPerPixel}, page, &error))
              << error;
          file.pages.push_back(InFileOrder(frame, shape, format));
        }
        ASSERT_TRUE(writer->Close(&error)) << error;
        const std::string raw = file.path + ".raw";
        std::ofstream out(raw, std::ios::binary);
        for (const auto& page : file.pages) {
          out.write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
        }
        arguments.push_back(file.path);
        arguments.push_back(raw);
        files.push_back(std::move(file));
      }
    }
  }
  for (const Written& file : files) {
    SCOPED_TRACE(file.what + ", libtiff");
    std::vector<uint16_t> codecs;
    const auto pages = PagesReadByLibtiff(file.path, &codecs);
    ASSERT_EQ(pages.size(), pageCount);
    for (unsigned t = 0; t < pageCount; ++t) {
      EXPECT_EQ(codecs[t], file.codec) << "page " << t;
      EXPECT_TRUE(pages[t] == file.pages[t]) << "page " << t;
    }
  }
  const nlohmann::json facts = PixelsReadByTifffile(arguments);
  ASSERT_FALSE(facts.contains("error")) << facts["error"];
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].what + ", tifffile");
    const nlohmann::json& file = facts["files"][i];
    EXPECT_EQ(file["pages"], pageCount);
    EXPECT_EQ(file["equal"], nlohmann::json(std::vector<bool>(pageCount, true)));
    EXPECT_EQ(file["compression"], nlohmann::json(std::vector<int>(pageCount, files[i].codec)));
    EXPECT_TRUE(file["allBytes"].get<bool>());
  }
}

// What a compressed strip holds, decoded by zlib or libzstd (not by the
// library that compressed it).
std::vector<unsigned char> Decompressed(TiffCompression compression, const unsigned char* data,
                                        size_t bytes, size_t rawBytes) {
  std::vector<unsigned char> raw(rawBytes + 1);
  if (compression == TiffCompression::Deflate) {
    uLongf size = raw.size();
    if (uncompress(raw.data(), &size, data, bytes) != Z_OK) return {};
    raw.resize(size);
  } else {
    const size_t size = ZSTD_decompress(raw.data(), raw.size(), data, bytes);
    if (ZSTD_isError(size)) return {};
    raw.resize(size);
  }
  return raw;
}

// Strips of varying compressibility on 1 to 8 threads: the observer and the
// sink take them strictly in order, one strip's rows seen just before its
// bytes, the last strip short, and each strip decodes to its rows.
TEST(StripCompressorTest, HandsEveryStripOverInOrderWhicheverThreadFinishesFirst) {
  const ImageView shape{nullptr, 64, 301, 2};
  const uint32_t rowsPerStrip = 10;  // 31 strips, the last of 1 row
  std::vector<unsigned char> frame = NoisyFrame(shape, 3);
  for (size_t i = 0; i < frame.size(); i += 4096) frame[i] ^= 0x5A;  // some strips compress worse
  const ImageView image{frame.data(), shape.width, shape.height, shape.bytesPerPixel};
  const size_t rowBytes = size_t{shape.width} * shape.bytesPerPixel;
  for (const TiffCompression compression : {TiffCompression::Deflate, TiffCompression::Zstd}) {
    for (const unsigned threads : {1u, 2u, 8u}) {
      SCOPED_TRACE(::testing::Message()
                   << (compression == TiffCompression::Zstd ? "zstd" : "deflate") << ", " << threads
                   << " threads");
      StripCompressor pool(compression, TiffFormat::Plain, threads);
      EXPECT_EQ(pool.threads(), threads);
      std::string events, cause;
      const unsigned char* nextRows = frame.data();
      const auto observe = [&](const ImageView& rows) {
        EXPECT_EQ(rows.pixels, nextRows);
        events += "o" + std::to_string((rows.pixels - frame.data()) / rowBytes / rowsPerStrip);
      };
      const auto sink = [&](uint32_t strip, const unsigned char* data, size_t bytes) {
        events += "s" + std::to_string(strip) + " ";
        const size_t row = size_t{strip} * rowsPerStrip;
        const size_t rawBytes = std::min<size_t>(rowsPerStrip, shape.height - row) * rowBytes;
        const std::vector<unsigned char> want(frame.data() + row * rowBytes,
                                              frame.data() + row * rowBytes + rawBytes);
        EXPECT_TRUE(Decompressed(compression, data, bytes, rawBytes) == want) << "strip " << strip;
        nextRows += rawBytes;
        return true;
      };
      ASSERT_TRUE(pool.CompressPage(image, rowsPerStrip, observe, sink, &cause)) << cause;
      std::string expected;
      for (int s = 0; s < 31; ++s)
        expected += "o" + std::to_string(s) + "s" + std::to_string(s) + " ";
      EXPECT_EQ(events, expected);
      EXPECT_EQ(nextRows, frame.data() + frame.size());
    }
  }
}

// A strip the file refuses ends the page there: no later strip is handed
// over, the call returns only when no worker reads the page any more (its
// pixels are overwritten at once; a sanitizer build would see a worker
// still reading them), and the next page goes through whole.
TEST(StripCompressorTest, ARefusedStripEndsThePageAndThePoolGoesOn) {
  const unsigned width = 1024, height = 2048, rowsPerStrip = 16;  // 128 strips of 16 KiB
  const size_t stripBytes = size_t{width} * rowsPerStrip;
  std::vector<unsigned char> frame = NoisyFrame({nullptr, width, height, 1}, 1);
  const ImageView image{frame.data(), width, height, 1};
  StripCompressor pool(TiffCompression::Zstd, TiffFormat::Plain, 4);
  std::vector<uint32_t> handed;
  std::string cause;
  const auto refuseSecond = [&](uint32_t strip, const unsigned char*, size_t) {
    handed.push_back(strip);
    return strip != 1;  // the workers are still busy with later strips
  };
  EXPECT_FALSE(pool.CompressPage(image, rowsPerStrip, nullptr, refuseSecond, &cause));
  EXPECT_EQ(handed, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(cause, "") << "the sink's failure is the sink's to tell";
  std::fill(frame.begin(), frame.end(), 0);

  handed.clear();
  const auto takeAll = [&](uint32_t strip, const unsigned char* data, size_t bytes) {
    handed.push_back(strip);
    return Decompressed(TiffCompression::Zstd, data, bytes, stripBytes) ==
           std::vector<unsigned char>(stripBytes, 0);
  };
  EXPECT_TRUE(pool.CompressPage(image, rowsPerStrip, nullptr, takeAll, &cause)) << cause;
  EXPECT_EQ(handed.size(), height / rowsPerStrip);
}

// The disk fills up in the middle of a compressed page: "disk full after N
// frames", and the file holds exactly those N pages, each as written.
TEST_F(CompressedTiffTest, AFullDiskLeavesEveryCompressedPageWritten) {
  const std::string path = dir + "/full.tif";
  const ImageView shape{nullptr, 600, 1000, 2};  // about 0.7 MB a page compressed
  TiffWriterOptions options;
  options.compression = TiffCompression::Deflate;
  std::string error;
  auto writer = TiffWriter::Create(path, options, &error);
  ASSERT_NE(writer, nullptr) << error;
  std::vector<std::vector<unsigned char>> frames;
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = previous;
  limit.rlim_cur = 3 << 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  bool wrote = true;
  for (unsigned t = 0; wrote && t < 20; ++t) {
    frames.push_back(NoisyFrame(shape, t));
    wrote = writer->WritePage({frames.back().data(), 600, 1000, 2}, PageInfo{}, &error);
  }
  writer->Close(&error);
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);

  ASSERT_FALSE(wrote) << "the limit was never reached";
  const unsigned written = writer->pages();
  EXPECT_GE(written, 2u);
  EXPECT_EQ(error.rfind("disk full after " + std::to_string(written) + " frames", 0), 0u) << error;
  std::vector<uint16_t> codecs;
  const auto pages = PagesReadByLibtiff(path, &codecs);
  ASSERT_EQ(pages.size(), written);
  for (unsigned t = 0; t < written; ++t) EXPECT_TRUE(pages[t] == frames[t]) << "page " << t;
}

}  // namespace
}  // namespace qv::host
