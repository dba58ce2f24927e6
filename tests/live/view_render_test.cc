// What a viewer is sent of a frame: the part, the size, the averaging and
// the display mapping at the camera's bit depth.
#include "host/live/view_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace qv::host::live {
namespace {

// Builds a zero-filled frame whose buffer holds exactly width × height × bytesPerPixel bytes, so 4
// × 1 × 2 gives 8 bytes; tests shrink the buffer afterwards to make a short frame.
ImageFrame Frame(unsigned width, unsigned height, unsigned bytesPerPixel) {
  ImageFrame frame;
  frame.width = width;
  frame.height = height;
  frame.bytesPerPixel = bytesPerPixel;
  frame.pixels.assign(size_t{width} * height * bytesPerPixel, 0);
  return frame;
}

// Writes the component-th two-byte sample in host byte order, so the index counts samples, not
// pixels: in an 8-byte colour pixel, samples 0 to 3 are its four channels.
void Put16(ImageFrame* frame, size_t component, uint16_t value) {
  std::memcpy(frame->pixels.data() + 2 * component, &value, sizeof value);
}

// A refusal fails the calling test with RenderView's error text, and the view is still returned so
// the test carries on.
RenderedView Render(const ImageFrame& frame, unsigned bitDepth, const ViewRequest& request) {
  RenderedView view;
  std::string error;
  EXPECT_TRUE(RenderView(frame, bitDepth, request, &view, &error)) << error;
  return view;
}

TEST(ViewRenderTest, DimTwelveBitFrameKeepsItsGreyLevelsWhenStretched) {
  // 64 levels, all below 1/64 of the 12-bit scale: brought to 8 bits first,
  // they would all show as black.
  ImageFrame frame = Frame(64, 1, 2);
  for (unsigned i = 0; i < 64; ++i) Put16(&frame, i, static_cast<uint16_t>(i));
  ViewRequest stretched;
  stretched.levels.max = 63;
  const RenderedView view = Render(frame, 12, stretched);
  // Sixty-four distinct outputs show the mapping starts from full-depth values: stretching 0..63
  // over 0..255 moves each level up by about 4.
  EXPECT_EQ(std::set<unsigned char>(view.pixels.begin(), view.pixels.end()).size(), 64u);
  EXPECT_EQ(view.pixels.front(), 0);
  EXPECT_EQ(view.pixels.back(), 255);

  ViewRequest automatic;
  automatic.levels.autoContrast = true;
  const RenderedView autoView = Render(frame, 12, automatic);
  // Auto contrast takes the frame's own minimum and maximum, 0 and 63, so it must render exactly
  // like the manual stretch above.
  EXPECT_EQ(autoView.applied.min, 0u);
  EXPECT_EQ(autoView.applied.max, 63u);
  EXPECT_EQ(autoView.pixels, view.pixels);
}

TEST(ViewRenderTest, MappingClipsBelowMinAndAboveMaxAndBendsByGamma) {
  ImageFrame frame = Frame(4, 1, 2);
  const uint16_t values[] = {100, 200, 300, 400};
  for (size_t i = 0; i < 4; ++i) Put16(&frame, i, values[i]);
  ViewRequest request;
  // The levels are min 200, max 400, gamma 2, and no auto contrast; 300 sits halfway, and 0.5
  // squared gives 0.25, about 64 of 255.
  request.levels = {200, 400, 2.0, false};
  const RenderedView view = Render(frame, 16, request);
  EXPECT_EQ(view.pixels[0], 0);
  EXPECT_EQ(view.pixels[1], 0);
  EXPECT_EQ(view.pixels[2], std::lround(0.25 * 255));  // (1/2)^2
  EXPECT_EQ(view.pixels[3], 255);
}

TEST(ViewRenderTest, PartAndSizeFollowTheRequestWithinTheFrame) {
  const ImageFrame frame = Frame(400, 300, 1);
  const struct {
    const char* what;
    ViewRect source;
    unsigned outWidth, outHeight;
    ViewRect shown;
    unsigned width, height;
  } cases[] = {
      {"everything at 1:1", {}, 0, 0, {0, 0, 400, 300}, 400, 300},
      {"everything into a smaller box keeps the aspect", {}, 200, 200, {0, 0, 400, 300}, 200, 150},
      {"a part at 1:1", {100, 50, 40, 30}, 0, 0, {100, 50, 40, 30}, 40, 30},
      {"never larger than the part", {100, 50, 40, 30}, 400, 300, {100, 50, 40, 30}, 40, 30},
      {"a part over the edge is clipped", {380, 290, 100, 100}, 0, 0, {380, 290, 20, 10}, 20, 10},
      {"a part beyond the frame keeps a pixel", {500, 500, 10, 10}, 0, 0, {399, 299, 1, 1}, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewRequest request;
    request.source = c.source;
    request.outWidth = c.outWidth;
    request.outHeight = c.outHeight;
    const RenderedView view = Render(frame, 8, request);
    // Both the part and the output size are checked, e.g. a 200 × 200 box takes the 400 × 300
    // frame at half scale, 200 × 150; a part beyond the frame clamps to its last pixel, 399, 299.
    EXPECT_TRUE(view.source == c.shown);
    EXPECT_EQ(view.width, c.width);
    EXPECT_EQ(view.height, c.height);
    EXPECT_EQ(view.pixels.size(), size_t{c.width} * c.height);
  }
}

TEST(ViewRenderTest, HalvedFrameAveragesEachTwoByTwoBoxAtFullDepth) {
  // Each 2 x 2 box holds 0, 1, 2 and 3 times a step too small for 8 bits.
  ImageFrame frame = Frame(4, 2, 2);
  // The first 2 × 2 box averages 0, 16, 32 and 48 to 24, and the second averages 400, 416, 432 and
  // 448 to 424; against max 1000 these map to about 6 and 108.
  const uint16_t values[] = {0, 16, 400, 416, 32, 48, 432, 448};
  for (size_t i = 0; i < 8; ++i) Put16(&frame, i, values[i]);
  ViewRequest request;
  request.outWidth = 2;
  request.outHeight = 1;
  request.levels.max = 1000;
  const RenderedView view = Render(frame, 16, request);
  ASSERT_EQ(view.pixels.size(), 2u);
  EXPECT_EQ(view.pixels[0], std::lround(24 / 1000.0 * 255));
  EXPECT_EQ(view.pixels[1], std::lround(424 / 1000.0 * 255));
}

TEST(ViewRenderTest, ColourKeepsItsChannelOrderAndDropsAlpha) {
  ImageFrame frame = Frame(1, 1, 8);  // blue, green, red, alpha; 16 bits each
  const uint16_t bgra[] = {4095, 2048, 0, 1234};
  for (size_t i = 0; i < 4; ++i) Put16(&frame, i, bgra[i]);
  // At 12 bits with the request left as constructed, full scale is 4095: blue 4095 maps to 255,
  // green 2048 to about 128, and red 0 to 0.
  const RenderedView view = Render(frame, 12, ViewRequest());
  ASSERT_TRUE(view.colour);
  ASSERT_EQ(view.pixels.size(), 4u);
  EXPECT_EQ(view.pixels[0], 255);
  EXPECT_EQ(view.pixels[1], std::lround(2048 / 4095.0 * 255));
  EXPECT_EQ(view.pixels[2], 0);
  // The fourth output byte is 255, although the alpha sample holds 1234.
  EXPECT_EQ(view.pixels[3], 255);
}

TEST(ViewRenderTest, UnknownLayoutAndShortFrameAreRefused) {
  RenderedView view;
  std::string error;
  // Three bytes per pixel is no layout the renderer knows, and each refusal is checked by its
  // exact error text.
  EXPECT_FALSE(RenderView(Frame(2, 2, 3), 8, ViewRequest(), &view, &error));
  EXPECT_EQ(error, "unknown pixel layout");
  ImageFrame shortFrame = Frame(2, 2, 1);
  // Three bytes cannot hold the four one-byte pixels of a 2 × 2 frame.
  shortFrame.pixels.resize(3);
  EXPECT_FALSE(RenderView(shortFrame, 8, ViewRequest(), &view, &error));
  EXPECT_EQ(error, "empty or short frame");
}

}  // namespace
}  // namespace qv::host::live
