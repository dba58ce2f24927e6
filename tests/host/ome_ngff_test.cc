// The OME-Zarr metadata documents as a reader (zarr, an OME-NGFF viewer)
// takes them: the array's geometry and codec, the axes with their units and
// scales (the pixel size already includes binning), the channels and the
// per-frame times.
#include "host/io/ome_ngff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qv::host {
namespace {

using nlohmann::json;

// Each layout is frames, channels, height, width, bytes per sample, rows per chunk and codec. The
// array is t, c, y, x, and a chunk is one frame of every channel over chunkRows rows and the full
// width.
TEST(OmeNgff, ArrayMetadataDescribesShapeChunksAndCodec) {
  struct Case {
    const char* what;
    ZarrArrayLayout layout;
    const char* dtype;
    json compressor;
  } cases[] = {
      {"grey 8-bit, zstd: nothing to shuffle",
       {7, 1, 48, 64, 1, 48, ZarrCompression::Zstd},
       "|u1",
       {{"id", "blosc"},
        {"cname", "zstd"},
        {"clevel", kBloscLevel},
        {"shuffle", 0},
        {"blocksize", 0}}},
      {"grey 16-bit, lz4: byte shuffle",
       {3, 1, 48, 64, 2, 48, ZarrCompression::Lz4},
       "<u2",
       {{"id", "blosc"},
        {"cname", "lz4"},
        {"clevel", kBloscLevel},
        {"shuffle", 1},
        {"blocksize", 0}}},
      {"colour 16-bit, uncompressed, in bands of 16 rows",
       {2, 3, 48, 64, 2, 16, ZarrCompression::None},
       "<u2",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json zarray = ArrayMetadata(c.layout);
    EXPECT_EQ(zarray["zarr_format"], 2);
    EXPECT_EQ(zarray["shape"], json({c.layout.frames, c.layout.channels, 48, 64}));
    EXPECT_EQ(zarray["chunks"], json({1, c.layout.channels, c.layout.chunkRows, 64}));
    // Numpy-style dtype: |u1 has no byte order, and <u2 is little-endian 16-bit.
    EXPECT_EQ(zarray["dtype"], c.dtype);
    // The cases expect blosc shuffle 0 for 1-byte samples, 1 for 2-byte ones, and a null
    // compressor when uncompressed.
    EXPECT_EQ(zarray["compressor"], c.compressor);
    EXPECT_EQ(zarray["order"], "C");
    EXPECT_EQ(zarray["fill_value"], 0);
    EXPECT_EQ(zarray["dimension_separator"], "/");  // what OME-NGFF 0.4 asks of Zarr v2
  }
}

// ChunkRows yields the largest row count whose bytes fit the limit, but at least one row. For
// example, 64 x 3 channels x 2 bytes is 384 bytes a row, and 3072 / 384 = 8; 2448 x 3 x 2 = 14688,
// and 16777216 / 14688 rounds down to 1142.
TEST(OmeNgff, ChunksHoldAWholeFrameUnlessItIsTooLarge) {
  struct Case {
    unsigned width, height, channels, componentBytes;
    size_t limit;
    unsigned rows;
  } cases[] = {
      {64, 48, 1, 1, 64 * 48, 48},               // exactly fits: one chunk
      {64, 48, 3, 2, 64 * 48, 8},                // 384 bytes a row: 8 rows fit
      {64, 48, 1, 1, 100, 1},                    // not even a row: one row per chunk
      {2448, 2048, 3, 2, kMaxChunkBytes, 1142},  // 16 MiB of 14688-byte rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels);
    EXPECT_EQ(ChunkRows(c.width, c.height, c.channels, c.componentBytes, c.limit), c.rows);
  }
  // 48 rows in bands of 10 make 5 bands, the fifth holding 8 real rows.
  const ZarrArrayLayout banded{1, 1, 48, 64, 1, 10, ZarrCompression::None};
  EXPECT_EQ(banded.bands(), 5u);  // the last band padded, as Zarr's edge chunks are
  // A key is frame, channel chunk, band and column chunk joined by '/'. The channel and column
  // chunk are 0 because a chunk spans every channel and the whole width.
  EXPECT_EQ(ChunkKey(12, 3), "12/0/3/0");
}

// Builds a three-frame image whose frames are 0.25 s apart. The last frame has an unknown exposure
// (NAN) and the middle one an empty text, so the omission rules are exercised. Two-byte samples
// get 12 significant bits, one-byte samples 0.
NgffImage Recorded(double pixelSizeUm, unsigned channels, unsigned componentBytes) {
  NgffImage image;
  image.acquisition.name = "Quorvex M5 Cool";
  image.acquisition.creator = "mmgr-host 1.0.0";
  image.acquisition.acquired = "2026-12-12T23:59:59Z";
  image.acquisition.pixelSizeUm = pixelSizeUm;
  image.acquisition.significantBits = componentBytes == 2 ? 12 : 0;
  image.acquisition.channelNames = {channels == 3 ? "RGB" : "Grey"};
  image.acquisition.properties = {{"Binning", "2"}, {"Exposure", "10.0000"}};
  image.channels = channels;
  image.componentBytes = componentBytes;
  image.planes = {{0.0, 10.0}, {0.25, 10.0}, {0.5, NAN}};
  image.texts = {"{\"FrameNumber\":0}", "", "{\"FrameNumber\":2}"};
  return image;
}

// A pixel size of 0 means unknown: the y and x axes then carry no unit and their scale is 1. The t
// scale is the mean step of 0, 0.25 and 0.5 s, (0.5 - 0) / 2 = 0.25, and the channel scale is 1.
TEST(OmeNgff, MultiscalesGiveAxesUnitsAndScales) {
  struct Case {
    const char* what;
    double pixelSizeUm;
    json yx;  // the y axis (x alike)
    double spaceScale;
  } cases[] = {
      {"binned 2x2 pixels of 3.45 um",
       6.9,
       {{"name", "y"}, {"type", "space"}, {"unit", "micrometer"}},
       6.9},
      {"an unknown pixel size: no unit, scale 1", 0.0, {{"name", "y"}, {"type", "space"}}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json attrs = ImageAttributes(Recorded(c.pixelSizeUm, 1, 1));
    ASSERT_EQ(attrs["multiscales"].size(), 1u);
    const json& multiscale = attrs["multiscales"][0];
    EXPECT_EQ(multiscale["version"], "0.4");
    const json& axes = multiscale["axes"];
    ASSERT_EQ(axes.size(), 4u);
    EXPECT_EQ(axes[0], json({{"name", "t"}, {"type", "time"}, {"unit", "second"}}));
    EXPECT_EQ(axes[1], json({{"name", "c"}, {"type", "channel"}}));
    EXPECT_EQ(axes[2], c.yx);
    EXPECT_EQ(axes[3]["name"], "x");
    EXPECT_EQ(axes[3].contains("unit"), c.yx.contains("unit"));
    const json& dataset = multiscale["datasets"][0];
    EXPECT_EQ(dataset["path"], "0");
    const json& scale = dataset["coordinateTransformations"][0];
    EXPECT_EQ(scale["type"], "scale");
    // t: the mean interval of the frames' times (0, 0.25, 0.5 s)
    EXPECT_EQ(scale["scale"], json({0.25, 1.0, c.spaceScale, c.spaceScale}));
  }
}

// The window's maximum is 2^bits - 1: 12 significant bits give 4095, while 0 falls back to the
// full 8-bit range, 255. A colour image gets R, G and B channels in red, green and blue from its
// single RGB name; grey gets one white channel.
TEST(OmeNgff, OmeroChannelsFollowTheColourAndTheSignificantBits) {
  struct Case {
    const char* what;
    unsigned channels, componentBytes;
    std::vector<std::string> labels, colours;
    unsigned maximum;
    const char* model;
  } cases[] = {
      {"grey 8-bit", 1, 1, {"Grey"}, {"FFFFFF"}, 255, "greyscale"},
      {"colour, 12 of 16 bits",
       3,
       2,
       {"R", "G", "B"},
       {"FF0000", "00FF00", "0000FF"},
       4095,
       "color"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json omero = ImageAttributes(Recorded(6.9, c.channels, c.componentBytes))["omero"];
    EXPECT_EQ(omero["rdefs"]["model"], c.model);
    ASSERT_EQ(omero["channels"].size(), c.labels.size());
    for (size_t i = 0; i < c.labels.size(); ++i) {
      const json& channel = omero["channels"][i];
      EXPECT_EQ(channel["label"], c.labels[i]);
      EXPECT_EQ(channel["color"], c.colours[i]);
      EXPECT_EQ(channel["window"],
                json({{"min", 0}, {"max", c.maximum}, {"start", 0}, {"end", c.maximum}}));
    }
  }
}

TEST(OmeNgff, TheAcquisitionKeepsEachFramesTimeTextAndTheProperties) {
  const json own = ImageAttributes(Recorded(6.9, 1, 1))["quorvex"];
  // frames is the count of planes, and physicalSizeUm is the pixel size given.
  EXPECT_EQ(own["frames"], 3);
  EXPECT_EQ(own["creator"], "mmgr-host 1.0.0");
  EXPECT_EQ(own["acquired"], "2026-12-12T23:59:59Z");
  EXPECT_EQ(own["physicalSizeUm"], 6.9);
  EXPECT_EQ(own["properties"], json({{"Binning", "2"}, {"Exposure", "10.0000"}}));
  // Unknown times and empty texts are left out, not written as null or "".
  EXPECT_EQ(
      own["planes"],
      json::parse(R"([{"TheT":0,"DeltaT":0.0,"ExposureTime":10.0,"Text":"{\"FrameNumber\":0}"},
                            {"TheT":1,"DeltaT":0.25,"ExposureTime":10.0},
                            {"TheT":2,"DeltaT":0.5,"Text":"{\"FrameNumber\":2}"}])"));
}

// The description holds a byte that is not UTF-8. It comes back as the replacement character's
// bytes, so the text still parses.
TEST(OmeNgff, TextThatIsNotUtf8StillMakesADocument) {
  NgffImage image = Recorded(0.0, 1, 1);
  image.acquisition.properties = {{"Description", "caf\xe9"}};
  const std::string text = MetadataText(ImageAttributes(image));
  const json back = json::parse(text);
  EXPECT_EQ(back["quorvex"]["properties"]["Description"], "caf\xef\xbf\xbd");
}

TEST(OmeNgff, CompressionNames) {
  struct Case {
    const char* name;
    bool known;
    ZarrCompression compression;
  } cases[] = {
      {"", true, ZarrCompression::Zstd},  // not given: the default
      {"zstd", true, ZarrCompression::Zstd}, {"lz4", true, ZarrCompression::Lz4},
      {"none", true, ZarrCompression::None}, {"deflate", false, ZarrCompression::Zstd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Preset to Zstd and compared only for known names, so what is left in it after a refusal is
    // not checked.
    ZarrCompression compression = ZarrCompression::Zstd;
    EXPECT_EQ(ZarrCompressionNamed(c.name, &compression), c.known);
    if (c.known) {
      EXPECT_EQ(compression, c.compression);
    }
  }
}

}  // namespace
}  // namespace qv::host
