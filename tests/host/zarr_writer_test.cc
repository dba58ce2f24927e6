// The OME-Zarr writer's store on disk: chunks hold the delivered pixels in
// the array's order (colour as R, G, B planes, edge bands padded with
// zeros), whatever the codec; and the array's shape counts whole frames
// only, also when a write fails or the writer is never closed.
#include "host/io/zarr_writer.h"

#include <blosc.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "host/io/atomic_file.h"

namespace qv::host {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A path that cannot be opened reads as an empty vector, so a missing chunk shows up as a failed
// comparison rather than an exception.
std::vector<unsigned char> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// json::parse throws on empty or malformed input, so a missing or half-written metadata file ends
// the test with an exception instead of a silent mismatch.
json ReadJson(const fs::path& path) {
  const std::vector<unsigned char> bytes = ReadFile(path);
  return json::parse(bytes.begin(), bytes.end());
}

// A frame whose every byte differs from its neighbours and from other frames.
std::vector<unsigned char> Pixels(unsigned width, unsigned height, unsigned bytesPerPixel,
                                  unsigned seed) {
  // The product starts from size_t so width × height × bytesPerPixel is not computed in unsigned.
  std::vector<unsigned char> pixels(size_t{width} * height * bytesPerPixel);
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Byte i is (7i + 31·seed + 1) mod 256. Seed 0 gives 1, 8, 15, … so neighbours always differ
    // by 7, and frames with seeds 0, 1 and 2 differ at every index by 31 or 62.
    pixels[i] = static_cast<unsigned char>(i * 7 + seed * 31 + 1);
  }
  return pixels;
}

// What the chunk of `band` must hold: the band's rows, channel-first, R G B
// from the camera's B G R A, zeros past the frame's last row.
std::vector<unsigned char> ExpectedChunk(const std::vector<unsigned char>& frame, unsigned width,
                                         unsigned height, unsigned bytesPerPixel,
                                         unsigned chunkRows, unsigned band) {
  // Four or more bytes per pixel is the camera's B G R A: 4 bytes gives 1-byte channels, 8 bytes
  // gives 2-byte channels. Grey keeps its whole pixel as the one channel.
  const bool colour = bytesPerPixel >= 4;
  const unsigned component = colour ? bytesPerPixel / 4 : bytesPerPixel;
  const unsigned channels = colour ? 3 : 1;
  // A plane is one channel of a full band, so even the last, short band is sized to chunkRows rows
  // and its tail stays zero.
  const size_t plane = size_t{chunkRows} * width;
  std::vector<unsigned char> chunk(plane * channels * component, 0);
  // Index 3, the alpha byte, is never copied, so a colour chunk has three planes.
  const unsigned cameraIndex[3] = {2, 1, 0};  // R, G, B in B, G, R, A
  // The second condition stops at the frame's last row. With height 7 and bands of 3 rows, band 2
  // copies only row 6, and its rows 7 and 8 keep their zeros.
  for (unsigned r = 0; r < chunkRows && band * chunkRows + r < height; ++r) {
    for (unsigned x = 0; x < width; ++x) {
      const size_t pixel = (size_t{band} * chunkRows + r) * width + x;
      for (unsigned c = 0; c < channels; ++c) {
        const unsigned from = colour ? cameraIndex[c] : 0;
        for (unsigned b = 0; b < component; ++b) {
          // Offset = (channel plane + row in band × width + x) × component + byte. For a 2-byte
          // channel c = 1, r = 0, x = 2 with width 9 and 3-row bands, the offset is (27 + 2) × 2 =
          // 58 and 59.
          chunk[((c * plane) + size_t{r} * width + x) * component + b] =
              frame[pixel * bytesPerPixel + from * component + b];
        }
      }
    }
  }
  return chunk;
}

class ZarrWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the X's in place, which is why the template is a writable array and not a
    // literal.
    char name[] = "/tmp/host_zarr_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root = name;
    // The store's name ends in .ome.zarr, which IsZarrName requires.
    store = root / "run.ome.zarr";
  }
  void TearDown() override { fs::remove_all(root); }

  // Returns a chunk's raw bytes. It first reads the array metadata: with a null compressor the
  // file is the chunk itself. Otherwise the Blosc header gives the uncompressed size, and a
  // single-threaded decompression must produce exactly that many bytes.
  std::vector<unsigned char> Chunk(uint64_t frame, unsigned band) {
    const std::vector<unsigned char> file = ReadFile(store / "0" / ChunkKey(frame, band));
    if (ArrayMetadata()["compressor"].is_null()) return file;
    size_t bytes = 0, compressed = 0, block = 0;
    blosc_cbuffer_sizes(file.data(), &bytes, &compressed, &block);
    std::vector<unsigned char> out(bytes);
    EXPECT_EQ(blosc_decompress_ctx(file.data(), out.data(), out.size(), 1),
              static_cast<int>(bytes));
    return out;
  }
  json ArrayMetadata() { return ReadJson(store / "0" / ".zarray"); }
  json Attributes() { return ReadJson(store / ".zattrs"); }

  fs::path root, store;
};

TEST_F(ZarrWriterTest, ChunksHoldTheFramesInArrayOrder) {
  struct Case {
    const char* what;
    unsigned bytesPerPixel;
    ZarrCompression compression;
    // The limit counts stored channels, not camera bytes: 4 rows × 9 pixels × 3 channels × 2 bytes
    // = 216 bytes gives 4-row bands for 16-bit colour, whose camera pixel is 8 bytes.
    size_t maxChunkBytes;  // small ones cut a frame into bands
  } cases[] = {
      {"grey 8-bit, zstd, one chunk per frame", 1, ZarrCompression::Zstd, kMaxChunkBytes},
      {"grey 16-bit, lz4, bands of 3 rows", 2, ZarrCompression::Lz4, 3 * 9 * 2},
      {"colour 8-bit, uncompressed, bands of 2 rows", 4, ZarrCompression::None, 2 * 9 * 3},
      {"colour 16-bit, zstd, bands of 4 rows", 8, ZarrCompression::Zstd, 4 * 9 * 6},
  };
  // The band sizes split 7 rows into 3 bands of 3, 4 bands of 2, or 2 bands of 4.
  const unsigned width = 9, height = 7;  // no band size divides 7: the last is padded
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    // Every case writes to the same path, which the end of the previous case has emptied.
    auto writer = ZarrWriter::Create(store.string(), {c.compression, c.maxChunkBytes}, &error);
    ASSERT_NE(writer, nullptr) << error;
    std::vector<std::vector<unsigned char>> frames;
    for (unsigned t = 0; t < 3; ++t) {
      frames.push_back(Pixels(width, height, c.bytesPerPixel, t));
      const ImageView view{frames.back().data(), width, height, c.bytesPerPixel};
      ASSERT_TRUE(writer->WritePage(view, PageInfo{}, &error)) << error;
    }
    ASSERT_TRUE(writer->Close(&error)) << error;
    const json zarray = ArrayMetadata();
    const unsigned channels = c.bytesPerPixel >= 4 ? 3 : 1;
    // The shape is frames, channels, rows, columns.
    EXPECT_EQ(zarray["shape"], json({3, channels, height, width}));
    // The band height is read back from the metadata, so the check follows whatever height the
    // writer chose from maxChunkBytes.
    const unsigned rows = zarray["chunks"][2];
    for (unsigned t = 0; t < 3; ++t) {
      // Covers every band that starts inside the frame, including the padded last one.
      for (unsigned band = 0; band * rows < height; ++band) {
        SCOPED_TRACE(testing::Message() << "frame " << t << ", band " << band);
        EXPECT_EQ(Chunk(t, band),
                  ExpectedChunk(frames[t], width, height, c.bytesPerPixel, rows, band));
      }
    }
    // The writer is destroyed before its store is removed, so the next case's Create starts from
    // an absent path.
    writer.reset();
    fs::remove_all(store);
  }
}

TEST_F(ZarrWriterTest, AFailedWriteLeavesTheFramesBeforeItWhole) {
  std::string error;
  auto writer = ZarrWriter::Create(store.string(), {}, &error);
  ASSERT_NE(writer, nullptr) << error;
  const std::vector<unsigned char> frame = Pixels(8, 4, 2, 0);
  const ImageView view{frame.data(), 8, 4, 2};
  ASSERT_TRUE(writer->WritePage(view, {"", 0.0, 10.0, ""}, &error)) << error;
  ASSERT_TRUE(writer->WritePage(view, {"", 0.1, 10.0, ""}, &error)) << error;
  // The third frame's chunk cannot be written: its temporary name is taken.
  const fs::path chunk = store / "0" / ChunkKey(2, 0);
  fs::create_directories(PartialName(chunk.string()));
  EXPECT_FALSE(writer->WritePage(view, {"", 0.2, 10.0, ""}, &error));
  // Frames are counted from 1 in the message, so the failed third frame (index 2) reads as "frame
  // 3".
  EXPECT_NE(error.find("writing frame 3 of " + store.string() + " failed: "), std::string::npos)
      << error;
  // The failed frame leaves the array's frame count and pages() at the two whole frames.
  EXPECT_EQ(ArrayMetadata()["shape"][0], 2);
  EXPECT_EQ(writer->pages(), 2u);
  ASSERT_TRUE(writer->Close(&error)) << error;
  // Close writes attributes describing just the two written frames, one planes entry each.
  EXPECT_EQ(Attributes()["quorvex"]["frames"], 2);
  EXPECT_EQ(Attributes()["quorvex"]["planes"].size(), 2u);
}

// The attributes grow with the frames: a file-size limit (as a full disk)
// stops them first. The frame whose attributes failed is in the array, and
// the message counts it.
TEST_F(ZarrWriterTest, AFullDiskSaysHowManyFramesTheStoreHolds) {
  std::string error;
  auto writer = ZarrWriter::Create(store.string(), {}, &error);
  ASSERT_NE(writer, nullptr) << error;
  const std::vector<unsigned char> frame = Pixels(16, 16, 1, 0);
  const ImageView view{frame.data(), 16, 16, 1};
  // The 300-character first field makes each frame's entry in .zattrs large, so the attributes
  // reach the limit before any chunk does.
  const PageInfo page{std::string(300, 'x'), 0.0, 1.0, ""};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(writer->WritePage(view, page, &error)) << error;
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing the
  // test process.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = previous;
  // Each 256-byte chunk fits under this per-file limit, but one more frame's entry does not. The
  // attributes are rewritten only at 1, 2, 4 and 8 frames, so the write that fails is frame 8's.
  limit.rlim_cur = fs::file_size(store / ".zattrs") + 200;  // room for frames 5 to 7
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  bool wrote = true;
  // The loop stops at the first refused write.
  for (int i = 4; i < 8 && wrote; ++i) wrote = writer->WritePage(view, page, &error);
  // The old limit and handler come back before the checks, so Close can rewrite the attributes.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(wrote);
  // rfind with position 0 tests that the message starts with this text.
  EXPECT_EQ(error.rfind("disk full after 8 frames (" + store.string() + ": ", 0), 0u) << error;
  // Frame 8's chunk and the array's frame count are on disk although its attribute write failed.
  EXPECT_EQ(ArrayMetadata()["shape"][0], 8);
  for (uint64_t f = 0; f < 8; ++f) EXPECT_EQ(Chunk(f, 0), frame) << f;
  ASSERT_TRUE(writer->Close(&error)) << error;
  EXPECT_EQ(Attributes()["quorvex"]["frames"], 8);
}

// A recording that is killed never reaches Close(): the array counts every
// whole frame, the attributes describe a prefix of them.
TEST_F(ZarrWriterTest, WithoutCloseTheArrayCountsEveryFrameAndTheAttributesAPrefix) {
  std::string error;
  auto writer = ZarrWriter::Create(store.string(), {}, &error);
  ASSERT_NE(writer, nullptr) << error;
  const std::vector<unsigned char> frame = Pixels(4, 4, 1, 0);
  const ImageView view{frame.data(), 4, 4, 1};
  struct Step {
    unsigned framesInArray, framesDescribed;
  } steps[] = {{1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 8}, {9, 8}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.framesInArray);
    ASSERT_TRUE(writer->WritePage(view, {"", 0.0, 1.0, ""}, &error)) << error;
    // The metadata is read while the writer is still open, as a killed recording would leave it.
    EXPECT_EQ(ArrayMetadata()["shape"][0], step.framesInArray);
    EXPECT_EQ(Attributes()["quorvex"]["frames"], step.framesDescribed);
  }
  ASSERT_TRUE(writer->Close(&error)) << error;
  // Close brings the attributes up to all nine frames.
  EXPECT_EQ(Attributes()["quorvex"]["frames"], 9);
}

TEST_F(ZarrWriterTest, ReplacesAStoreButNothingElse) {
  std::string error;
  const std::vector<unsigned char> frame = Pixels(4, 4, 1, 0);
  {
    // This writer is destroyed without Close, leaving a three-frame store behind.
    auto writer = ZarrWriter::Create(store.string(), {}, &error);
    ASSERT_NE(writer, nullptr) << error;
    for (int t = 0; t < 3; ++t) ASSERT_TRUE(writer->WritePage({frame.data(), 4, 4, 1}, {}, &error));
  }
  {
    auto writer = ZarrWriter::Create(store.string(), {}, &error);
    ASSERT_NE(writer, nullptr) << error;
    ASSERT_TRUE(writer->WritePage({frame.data(), 4, 4, 1}, {}, &error));
  }
  // The second Create replaced the old store, so only its one frame is counted.
  EXPECT_EQ(ArrayMetadata()["shape"][0], 1);
  EXPECT_FALSE(fs::exists(store / "0" / "2"));  // nothing of the old store is left

  const fs::path other = root / "notes.ome.zarr";
  // A directory with a store's name but foreign content must be refused and left intact.
  fs::create_directories(other);
  std::ofstream(other / "mine.txt") << "keep";
  EXPECT_EQ(ZarrWriter::Create(other.string(), {}, &error), nullptr);
  EXPECT_NE(error.find("is not an OME-Zarr store"), std::string::npos) << error;
  EXPECT_TRUE(fs::exists(other / "mine.txt"));
}

TEST_F(ZarrWriterTest, RefusesAFrameOfAnotherLayout) {
  std::string error;
  auto writer = ZarrWriter::Create(store.string(), {}, &error);
  ASSERT_NE(writer, nullptr) << error;
  const std::vector<unsigned char> frame = Pixels(8, 4, 4, 0);
  ASSERT_TRUE(writer->WritePage({frame.data(), 8, 4, 4}, {}, &error)) << error;
  struct Case {
    ImageView view;
  } cases[] = {{{frame.data(), 4, 8, 4}}, {{frame.data(), 8, 2, 8}}, {{frame.data(), 8, 4, 1}}};
  for (const Case& c : cases) {
    EXPECT_FALSE(writer->WritePage(c.view, {}, &error));
    EXPECT_NE(error.find("cannot add"), std::string::npos) << error;
  }
  // No refused frame was counted.
  EXPECT_EQ(ArrayMetadata()["shape"][0], 1);
}

TEST(ZarrNames, OnlyNameOmeZarrIsAStore) {
  EXPECT_TRUE(IsZarrName("run.ome.zarr"));
  // Matching ignores case and the leading directories.
  EXPECT_TRUE(IsZarrName("/data/RUN.OME.ZARR"));
  EXPECT_FALSE(IsZarrName("run.zarr"));
  // A bare ".ome.zarr" with no stem is not a store name.
  EXPECT_FALSE(IsZarrName(".ome.zarr"));
  EXPECT_FALSE(IsZarrName("run.ome.tif"));
}

}  // namespace
}  // namespace qv::host
