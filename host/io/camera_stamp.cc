#include "host/io/camera_stamp.h"

#include <array>
#include <cstring>

#include "interface/frame_stamp_layout.h"

namespace qv::host {
namespace {

// The simulated cameras' frame-number bar: kBarColumns wide, in every row,
// kBarColumns × frame number columns from the left (modulo the width). Rows
// below the stamp show it, so it confirms the number read from the stamp.
constexpr unsigned kBarColumns = 8;

// The first component of pixel (x, y): grey, or blue of a colour pixel.
uint32_t ValueAt(const ImageView& image, unsigned x, unsigned y) {
  const unsigned char* p =
      image.pixels + (static_cast<size_t>(y) * image.width + x) * image.bytesPerPixel;
  if (image.componentBytes() == 1) return *p;
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The level of one cell when all its pixels in the stamp rows agree.
bool CellLevel(const ImageView& image, unsigned word, unsigned bit, uint32_t* level) {
  const unsigned x0 = word * kStampWordColumns + bit * kStampCellWidth;
  *level = ValueAt(image, x0, 0);
  for (unsigned y = 0; y < kStampRows; ++y)
    for (unsigned x = x0; x < x0 + kStampCellWidth; ++x)
      if (ValueAt(image, x, y) != *level) return false;
  return true;
}

// A stamp's cells: at most two levels over the words read.
struct Cells {
  std::array<std::array<uint32_t, kStampWordBits>, kStampWords> level{};
  size_t words = 0;  // leading words made of uniform cells of at most two levels
  uint32_t low = UINT32_MAX, high = 0;
};

Cells ReadCells(const ImageView& image) {
  Cells cells;
  const size_t fit = std::min<size_t>(kStampWords, image.width / kStampWordColumns);
  for (size_t w = 0; w < fit; ++w) {
    uint32_t low = cells.low, high = cells.high;
    for (unsigned bit = 0; bit < kStampWordBits; ++bit) {
      uint32_t v;
      if (!CellLevel(image, static_cast<unsigned>(w), bit, &v)) return cells;
      cells.level[w][bit] = v;
      low = std::min(low, v);
      high = std::max(high, v);
    }
    bool twoLevels = true;  // every level seen so far is low or high
    for (size_t k = 0; k <= w && twoLevels; ++k)
      for (uint32_t v : cells.level[k]) twoLevels = twoLevels && (v == low || v == high);
    if (!twoLevels) return cells;
    cells.low = low;
    cells.high = high;
    cells.words = w + 1;
  }
  return cells;
}

uint32_t Word(const Cells& cells, size_t w, uint32_t one) {
  uint32_t word = 0;
  for (unsigned bit = 0; bit < kStampWordBits; ++bit)
    if (cells.level[w][bit] == one) word |= 1u << bit;
  return word;
}

// The bar below the stamp sits where frame number `number` puts it, in one
// level that is not the stamp's 0.
bool BarConfirms(const ImageView& image, uint32_t number, uint32_t zero) {
  const unsigned start = static_cast<unsigned>((uint64_t{number} * kBarColumns) % image.width);
  const unsigned end = std::min(image.width, start + kBarColumns);
  const uint32_t bar = ValueAt(image, start, kStampRows);
  if (bar == zero) return false;
  for (unsigned x = start; x < end; ++x)
    if (ValueAt(image, x, kStampRows) != bar) return false;
  return true;
}

int64_t Wide(const Cells& cells, size_t w, uint32_t one) {
  return static_cast<int64_t>(uint64_t{Word(cells, w, one)} | uint64_t{Word(cells, w + 1, one)}
                                                                  << 32);
}

}  // namespace

std::optional<CameraStamp> ReadCameraStamp(const ImageView& image) {
  if (image.pixels == nullptr || image.height <= kStampRows || image.width < kStampWordColumns)
    return std::nullopt;
  const Cells cells = ReadCells(image);
  if (cells.words == 0) return std::nullopt;
  // Which level is 1: the brighter, unless the picture is a negative (its
  // dark is full scale); the bar decides, and must confirm the number.
  for (const bool brightIsOne : {true, false}) {
    const uint32_t one = brightIsOne ? cells.high : cells.low;
    const uint32_t zero = brightIsOne ? cells.low : cells.high;
    if (cells.low == cells.high && !brightIsOne) break;  // one level: all cells are 0
    const uint32_t number = cells.low == cells.high ? 0 : Word(cells, kStampFrameWord, one);
    if (!BarConfirms(image, number, zero)) continue;
    CameraStamp stamp;
    stamp.frameNumber = number;
    if (cells.words == kStampWords) {
      stamp.pulseNumber = Word(cells, kStampPulseWord, one);
      stamp.pulseTimeUs = Wide(cells, kStampPulseTimeWord, one);
      stamp.exposureStartUs = Wide(cells, kStampExposureWord, one);
      // Picture content that happens to be flat (a dark frame) reads as
      // zeros; a later frame is never exposed at the camera clock's zero.
      stamp.timed = number == 0 || stamp.exposureStartUs != 0 || stamp.pulseTimeUs != 0;
      if (!stamp.timed) stamp.pulseNumber = stamp.pulseTimeUs = stamp.exposureStartUs = 0;
    }
    return stamp;
  }
  return std::nullopt;
}

}  // namespace qv::host
