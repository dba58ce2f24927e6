// The live view's pieces that need no server: histogram figures and pixel
// values of each layout, the newest-frame store, the recorder's numbering and
// gaps, the value check.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "host/live/frame_histogram.h"
#include "host/live/frame_saturation.h"
#include "host/live/frame_store.h"
#include "host/live/property_info.h"
#include "host/live/recorder.h"
#include "host/live/view_cache.h"
#include "host/live/viewer_id.h"

namespace qv::host::live {
namespace {

ImageFrame Frame(unsigned width, unsigned height, unsigned bytesPerPixel) {
  ImageFrame frame;
  frame.width = width;
  frame.height = height;
  frame.bytesPerPixel = bytesPerPixel;
  frame.pixels.assign(size_t{width} * height * bytesPerPixel, 0);
  return frame;
}

void Put16(ImageFrame* frame, size_t component, uint16_t value) {
  std::memcpy(frame->pixels.data() + 2 * component, &value, sizeof value);
}

TEST(FrameHistogramTest, TwelveBitGreyCountsInCameraUnits) {
  ImageFrame frame = Frame(4, 1, 2);
  const uint16_t values[] = {0, 16, 4095, 4095};
  for (size_t i = 0; i < 4; ++i) Put16(&frame, i, values[i]);
  const FrameHistogram histogram = ComputeHistogram(frame, 12);
  ASSERT_EQ(histogram.channels.size(), 1u);
  const ChannelStats& grey = histogram.channels[0];
  EXPECT_EQ(grey.name, "grey");
  EXPECT_EQ(grey.minimum, 0u);
  EXPECT_EQ(grey.maximum, 4095u);
  EXPECT_DOUBLE_EQ(grey.mean, (16.0 + 2 * 4095) / 4);
  EXPECT_EQ(grey.saturated, 2u);
  EXPECT_EQ(grey.bins[0], 1u);    // 0
  EXPECT_EQ(grey.bins[1], 1u);    // 16 >> 4
  EXPECT_EQ(grey.bins[255], 2u);  // 4095 >> 4
  EXPECT_EQ(PixelAt(frame, 2, 0), std::vector<unsigned>{4095});

  // A value above the format's full scale counts as full scale.
  Put16(&frame, 3, 65535);
  const ChannelStats over = ComputeHistogram(frame, 12).channels[0];
  EXPECT_EQ(over.maximum, 4095u);
  EXPECT_EQ(over.saturated, 2u);
  EXPECT_EQ(over.bins[255], 2u);
  EXPECT_DOUBLE_EQ(over.mean, grey.mean);
}

TEST(FrameHistogramTest, ColourChannelsComeOutRedGreenBlue) {
  ImageFrame frame = Frame(2, 1, 4);  // B, G, R, A per pixel
  const unsigned char pixels[] = {10, 20, 255, 255, 30, 40, 50, 255};
  std::memcpy(frame.pixels.data(), pixels, sizeof pixels);
  const FrameHistogram histogram = ComputeHistogram(frame, 8);
  ASSERT_EQ(histogram.channels.size(), 3u);
  const struct {
    const char* name;
    unsigned min, max;
    uint64_t saturated;
  } expected[] = {{"red", 50, 255, 1}, {"green", 20, 40, 0}, {"blue", 10, 30, 0}};
  for (size_t c = 0; c < 3; ++c) {
    SCOPED_TRACE(expected[c].name);
    EXPECT_EQ(histogram.channels[c].name, expected[c].name);
    EXPECT_EQ(histogram.channels[c].minimum, expected[c].min);
    EXPECT_EQ(histogram.channels[c].maximum, expected[c].max);
    EXPECT_EQ(histogram.channels[c].saturated, expected[c].saturated);
  }
  EXPECT_EQ(PixelAt(frame, 0, 0), (std::vector<unsigned>{255, 20, 10}));
  EXPECT_TRUE(PixelAt(frame, 2, 0).empty());
  EXPECT_TRUE(PixelAt(frame, 0, 1).empty());
}

TEST(FrameHistogramTest, ShortOrUnknownFramesGiveNothing) {
  ImageFrame shortFrame = Frame(4, 4, 1);
  shortFrame.pixels.resize(3);
  EXPECT_TRUE(ComputeHistogram(shortFrame, 8).channels.empty());
  EXPECT_TRUE(PixelAt(shortFrame, 0, 0).empty());
  EXPECT_TRUE(ComputeHistogram(Frame(2, 2, 3), 8).channels.empty());
}

FrameFacts Facts(unsigned bitDepth) {
  FrameFacts facts;
  facts.arrived = std::chrono::steady_clock::now();
  facts.bitDepth = bitDepth;
  return facts;
}

// The mask's rows as text, '#' for a set bit.
std::vector<std::string> MaskRows(const SaturationMask& mask) {
  std::vector<std::string> rows;
  for (unsigned y = 0; y < mask.height; ++y) {
    std::string row;
    for (unsigned x = 0; x < mask.width; ++x) row += mask.At(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// Full scale is the bit depth's: a value above it (a 12-bit depth in 16-bit
// storage) counts as saturated, one below does not. Rows longer than a byte
// carry on in the next one.
TEST(FrameSaturationTest, TwelveBitGreyPixelsAtFullScaleAndBlocks) {
  ImageFrame frame = Frame(10, 3, 2);
  const uint16_t values[] = {4095, 4095, 4094, 0, 4095, 0, 0, 0, 0, 4095,      // row 0
                             0,    65535, 0,   0, 0,    0, 0, 0, 0, 0,         // row 1
                             0,    0,    0,    0, 0,    0, 0, 0, 4094, 4095};  // row 2
  for (size_t i = 0; i < 30; ++i) Put16(&frame, i, values[i]);
  const SaturationMask mask = FindSaturated(frame, 12, 1);
  EXPECT_EQ(mask.pixels, 6u);
  EXPECT_EQ(MaskRows(mask),
            (std::vector<std::string>{"##..#....#", ".#........", ".........#"}));
  EXPECT_EQ(mask.bits.size(), 2u * 3);

  // Blocks of 4 x 4: a partial block at the edges; any saturated pixel sets it.
  const SaturationMask coarse = FindSaturated(frame, 12, 4);
  EXPECT_EQ(coarse.pixels, 6u);  // counted in full
  EXPECT_EQ(MaskRows(coarse), (std::vector<std::string>{"###"}));
  EXPECT_EQ(MaskRows(FindSaturated(frame, 16, 1)),
            (std::vector<std::string>{"..........", ".#........", ".........."}));
}

// A colour pixel is saturated when any of red, green or blue is at full
// scale; alpha (always full) is filler and never counts.
TEST(FrameSaturationTest, ColourPixelCountsWhenAnyChannelIsFull) {
  ImageFrame frame = Frame(4, 1, 4);  // B, G, R, A per pixel
  const unsigned char pixels[] = {0, 0, 255, 255,  10, 255, 10, 255,
                                  255, 0, 0, 255,  254, 254, 254, 255};
  std::memcpy(frame.pixels.data(), pixels, sizeof pixels);
  const SaturationMask mask = FindSaturated(frame, 8, 1);
  EXPECT_EQ(mask.pixels, 3u);
  EXPECT_EQ(MaskRows(mask), (std::vector<std::string>{"###."}));
  EXPECT_EQ(FindSaturated(Frame(2, 2, 3), 8, 1).width, 0u);
}

TEST(ViewerIdTest, OnlyPlainIdsAreEchoed) {
  const struct {
    std::string header, id;
  } cases[] = {
      {"3f2a-91c0", "3f2a-91c0"},
      {"", ""},
      {std::string(kMaxViewerIdLength, 'a'), std::string(kMaxViewerIdLength, 'a')},
      {std::string(kMaxViewerIdLength + 1, 'a'), ""},
      {"a\"b", ""},
      {"<script>", ""},
      {"a b", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ViewerIdFrom(c.header), c.id) << c.header;
}

TEST(FrameStoreTest, KeepsTheNewestAndReusesFramesNobodyHolds) {
  FrameStore store;
  EXPECT_FALSE(store.Latest().valid());
  std::shared_ptr<ImageFrame> first = store.Spare();
  ImageFrame* const firstAddress = first.get();
  store.Publish(std::move(first), Facts(12));
  LiveFrame held = store.Latest();
  EXPECT_EQ(held.serial, 1u);
  EXPECT_EQ(held.bitDepth, 12u);

  // The latest (and a held) frame is never handed out for writing.
  std::shared_ptr<ImageFrame> second = store.Spare();
  EXPECT_NE(second.get(), firstAddress);
  store.Publish(std::move(second), Facts(12));
  EXPECT_NE(store.Spare().get(), firstAddress);  // a reader still holds it
  held = LiveFrame();
  EXPECT_EQ(store.Spare().get(), firstAddress);  // free again

  EXPECT_EQ(store.WaitNewer(1, std::chrono::milliseconds(0)).serial, 2u);
  EXPECT_EQ(store.WaitNewer(2, std::chrono::milliseconds(1)).serial, 2u);  // timed out
  store.Close();
  EXPECT_EQ(store.WaitNewer(2, std::chrono::hours(1)).serial, 2u);  // closed: no wait
}

// The FrameNumber tag of each page of a plain TIFF file.
std::vector<std::string> PageNumbers(const std::string& path) {
  std::vector<std::string> numbers;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return numbers;
  do {
    char* text = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &text)) continue;
    const std::string description = text;
    const std::string tag = "\nFrameNumber\n_\n1\n";
    const size_t at = description.find(tag);
    if (at == std::string::npos) continue;
    const size_t from = at + tag.size();
    numbers.push_back(description.substr(from, description.find('\n', from) - from));
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return numbers;
}

RecordingProgress WaitUntilFinished(const Recorder& recorder) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  RecordingProgress progress = recorder.Progress();
  while (progress.active && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    progress = recorder.Progress();
  }
  return progress;
}

// Frames reach the recorder by their delivery index (a jump: the image
// buffer dropped frames; back to 0: the sequence restarted). The pages are
// numbered by the camera's frames, and every loss is a gap in the progress.
TEST(RecorderTest, NumbersPagesByTheCamerasFramesAndReportsEachGap) {
  struct Offered {
    uint64_t index;
    bool beforeBegin;  // arrived before the recording began
  };
  struct Case {
    const char* what;
    std::vector<Offered> frames;
    std::vector<std::string> numbers;
    std::vector<uint64_t> gap;  // afterPage, frames; empty: none
  } cases[] = {
      {"in order", {{0, false}, {1, false}, {2, false}}, {"0", "1", "2"}, {}},
      {"the image buffer dropped two",
       {{7, false}, {8, false}, {11, false}},
       {"0", "1", "4"},
       {2, 2}},
      {"a restart", {{5, false}, {0, false}, {1, false}}, {"0", "1", "2"}, {}},
      {"a frame from before the start",
       {{3, true}, {4, false}, {5, false}, {6, false}},
       {"0", "1", "2"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char name[] = "/tmp/live_recorder_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    unlink(name);  // a unique name; a recording never replaces a file
    Recorder recorder;
    AcquisitionInfo acquisition;
    acquisition.acquired = "2026-12-14T00:00:00Z";
    const auto early = std::chrono::steady_clock::now();
    std::string error;
    ASSERT_TRUE(recorder.Begin(name, c.numbers.size(), {}, acquisition, &error)) << error;
    for (const Offered& offered : c.frames) {
      auto frame = std::make_shared<ImageFrame>(Frame(4, 2, 1));
      frame->index = offered.index;
      frame->metadata = "1\ns\nCamera\n_\n0\nQuorvex M5 Cool\n";  // as the module sends it
      FrameFacts facts = Facts(8);
      if (offered.beforeBegin) facts.arrived = early;
      recorder.Offer(frame, facts);
    }
    const RecordingProgress progress = WaitUntilFinished(recorder);
    EXPECT_EQ(progress.written, c.numbers.size());
    EXPECT_EQ(progress.error, "");
    EXPECT_EQ(PageNumbers(name), c.numbers);
    if (c.gap.empty()) {
      EXPECT_TRUE(progress.gaps.empty());
      EXPECT_EQ(progress.lost, 0u);
    } else {
      ASSERT_EQ(progress.gaps.size(), 1u);
      EXPECT_EQ(progress.gaps[0].afterPage, c.gap[0]);
      EXPECT_EQ(progress.gaps[0].frames, c.gap[1]);
      EXPECT_EQ(progress.gaps[0].reason, kDroppedBeforeRecorder);
      EXPECT_EQ(progress.lost, c.gap[1]);
    }
    unlink(name);
  }
}

// A name that was free when it was chosen may be taken by the time the
// recording begins; the file there stays as it is.
TEST(RecorderTest, NeverReplacesAFile) {
  char name[] = "/tmp/live_recorder_XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "mine", 4), 4);
  close(fd);
  Recorder recorder;
  std::string error;
  EXPECT_FALSE(recorder.Begin(name, 1, {}, AcquisitionInfo{}, &error));
  EXPECT_EQ(error, std::string(name) + " exists already; a recording never replaces a file");
  EXPECT_FALSE(recorder.Progress().active);
  struct stat info {};
  ASSERT_EQ(stat(name, &info), 0);
  EXPECT_EQ(info.st_size, 4);
  unlink(name);
}

// Frames of one small picture, told apart by their serial (and the time the
// camera handed them over: `serial` milliseconds after the epoch).
class ViewCacheTest : public ::testing::Test {
 protected:
  LiveFrame frame(uint64_t serial) const {
    LiveFrame live;
    live.image = image;
    live.serial = serial;
    live.pulled = std::chrono::system_clock::time_point(std::chrono::milliseconds(serial));
    return live;
  }

  std::shared_ptr<ImageFrame> image = std::make_shared<ImageFrame>(Frame(8, 8, 1));
  ViewCache views;
};

TEST_F(ViewCacheTest, ViewersOfAFrameShareOneEncodingEvenWhenNewerFramesCameBetween) {
  // Viewers take a frame and ask for its JPEG later: by then newer frames
  // may have been encoded for other viewers.
  const auto first = views.For(frame(1));
  EXPECT_FALSE(first->jpeg.empty());
  views.For(frame(2));
  views.For(frame(3));
  EXPECT_EQ(views.For(frame(1)).get(), first.get());
  EXPECT_EQ(views.For(frame(3))->serial, 3u);
  EXPECT_EQ(views.encoded(), 3u);
}

TEST_F(ViewCacheTest, ViewersAskingAtDifferentMomentsShareAFrameOneBehindTheNewest) {
  views.For(frame(5));  // a viewer took frame 5
  ViewRequest zoomed;
  zoomed.source = ViewRect{0, 0, 4, 4};
  const struct {
    uint64_t after, newest;
    ViewRequest request;
    uint64_t shared;  // 0: none, the viewer's frame is to be encoded
  } cases[] = {
      {4, 5, {}, 5},      // the newest frame itself
      {4, 6, {}, 5},      // one frame behind the newest: shared
      {4, 7, {}, 0},      // two behind: too old
      {5, 6, {}, 0},      // the viewer has seen it
      {4, 6, zoomed, 0},  // another view of the frame
  };
  for (const auto& c : cases) {
    const auto view = views.Shared(c.after, c.newest, c.request);
    EXPECT_EQ(view ? view->serial : 0, c.shared) << "after " << c.after << " newest " << c.newest;
    // Its headers are of the frame shared, not of the newest.
    if (view) {
      EXPECT_EQ(view->pulled, frame(c.shared).pulled);
    }
  }
  EXPECT_EQ(views.encoded(), 1u);
}

TEST(CheckValueTest, AccessKindAllowedValuesAndLimits) {
  PropertyInfo exposure{"Exposure", PropertyKind::Float, false, true, "10", true, 0.02, 100.0, {}};
  PropertyInfo gamma{"Gamma", PropertyKind::Integer, false, true, "100", true, 20, 180, {}};
  PropertyInfo binning{"Binning", PropertyKind::String, false, true, "1", false, 0, 0, {"1", "2"}};
  PropertyInfo model{"Model", PropertyKind::String, true, true, "M5", false, 0, 0, {}};
  const struct {
    const PropertyInfo* info;
    nlohmann::json value;
    int status;
    const char* text;  // the device text when accepted, else words of the reason
  } cases[] = {
      {&exposure, 30, 0, "30"},
      {&exposure, 2.5, 0, "2.5"},
      {&exposure, "7.25", 0, "7.25"},
      {&exposure, 0.01, 400, "out of range"},
      {&exposure, "fast", 400, "needs a number"},
      {&exposure, nullptr, 400, "string or number"},
      {&exposure, true, 400, "string or number"},
      {&gamma, 1.5, 400, "whole number"},
      {&gamma, 180, 0, "180"},
      {&binning, 2, 0, "2"},
      {&binning, "3", 400, "not an allowed value"},
      {&model, "X", 403, "read-only"},
      {&model, std::string(2000, 'x'), 403, "read-only"},
      {&binning, std::string(2000, 'x'), 400, "longer than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.info->name + " = " + c.value.dump());
    std::string text, error;
    EXPECT_EQ(CheckValue(*c.info, c.value, &text, &error), c.status);
    if (c.status == 0) {
      EXPECT_EQ(text, c.text);
    } else {
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
  }
}

TEST(PropertyGroupsTest, NamesFallIntoTheirGroups) {
  const std::pair<const char*, const char*> cases[] = {
      {"Exposure", "Exposure and gain"},
      {"AutoExposure Percent", "Exposure and gain"},
      {"PixelType", "Geometry and format"},
      {"TransposeXY", "Geometry and format"},
      {"WhiteBalanceRGain", "Colour"},
      {"TECTarget", "Sensor and thermal"},
      {"IO:Strobe Duration", "I/O and trigger"},
      {"FPNCCInit", "Corrections"},
      {"HDR:K", "Corrections"},
      {"SerialNumber", "Camera"},
      {"Gain", "Exposure and gain"},
      {"GainMode", "Geometry and format"},
  };
  for (const auto& [name, group] : cases) EXPECT_EQ(GroupOf(name), group) << name;
}

}  // namespace
}  // namespace qv::host::live
