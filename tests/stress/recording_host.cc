/*
 * Checks pushed frames and records host callbacks. ProbeFrame reads the counter and bar painted
 * into a frame and stops at the first disagreement with the declared geometry. Each RecordingHost
 * callback builds its record outside the lock, appends it and copies the installed reaction under
 * the mutex, then runs the reaction after the lock is released. The reaction setters swap a
 * shared_ptr under the same mutex, so a callback that already copied the old reaction finishes
 * with it. The query methods copy or count records under the lock, filtered by device.
 */
#include "tests/stress/recording_host.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "tests/stress/stress_support.h"

namespace stress {
namespace {

constexpr unsigned kCounterCells = 32;
constexpr unsigned kCellWidth = 4;
constexpr unsigned kBarWidth = 8;

// Formats take at most five %u values; missing arguments default to 0, and text longer than 255
// characters is cut off by snprintf.
std::string Format(const char* format, unsigned a, unsigned b = 0, unsigned c = 0, unsigned d = 0,
                   unsigned e = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c, d, e);
  return text;
}

// The blue, green and red components (mono: the one value) of a pixel.
class PixelReader {
 public:
  // 1 or 2 bytes per pixel means one component; 4 or 8 means four. Components are 2 bytes wide for
  // 2 or 8 bytes per pixel, so 8 gives four 2-byte components.
  PixelReader(const unsigned char* pixels, unsigned width, unsigned bytesPerPixel)
      : pixels_(pixels),
        width_(width),
        bytesPerPixel_(bytesPerPixel),
        components_(bytesPerPixel <= 2 ? 1 : 4),
        componentBytes_(bytesPerPixel == 1 || bytesPerPixel == 4 ? 1 : 2) {}

  // Colour pixels give blue, green and red; alpha is never read.
  unsigned Shown() const { return components_ == 1 ? 1 : 3; }

  std::array<unsigned, 3> At(unsigned x, unsigned y) const {
    // The offset is computed in size_t so a large frame cannot overflow unsigned; x and y must lie
    // inside the frame.
    const unsigned char* pixel = pixels_ + (static_cast<size_t>(y) * width_ + x) * bytesPerPixel_;
    std::array<unsigned, 3> value{0, 0, 0};
    for (unsigned c = 0; c < Shown(); ++c) {
      const unsigned char* component = pixel + c * componentBytes_;
      // Two-byte components are little-endian: bytes 0x34, 0x12 read as 0x1234.
      value[c] = componentBytes_ == 1 ? component[0] : component[0] | component[1] << 8;
    }
    return value;
  }

 private:
  const unsigned char* pixels_;
  unsigned width_, bytesPerPixel_, components_, componentBytes_;
};

}  // namespace

FrameProbe ProbeFrame(const unsigned char* pixels, unsigned width, unsigned height,
                      unsigned bytesPerPixel) {
  FrameProbe probe;
  if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4 && bytesPerPixel != 8) {
    probe.problem = Format("%u bytes per pixel is no format of the camera", bytesPerPixel);
    return probe;
  }
  if (pixels == nullptr || width == 0 || height == 0) {
    // The last value prints 1 or 0 for whether a pixel pointer was given.
    probe.problem = Format("empty image (%u x %u, pixels %u)", width, height, pixels != nullptr);
    return probe;
  }
  // The counter needs 32 cells of 4 columns, that is 128 columns, plus row 2 for the bar; a
  // smaller frame comes back undecoded with no problem.
  if (width < kCounterCells * kCellWidth || height < 3) return probe;  // too small to read
  const PixelReader reader(pixels, width, bytesPerPixel);
  const std::array<unsigned, 3> off{0, 0, 0};
  std::array<unsigned, 3> full{0, 0, 0};
  bool fullKnown = false;
  uint32_t rows[2] = {0, 0};
  for (unsigned y = 0; y < 2; ++y) {
    for (unsigned cell = 0; cell < kCounterCells; ++cell) {
      const unsigned x = cell * kCellWidth;
      const std::array<unsigned, 3> first = reader.At(x, y);
      const std::array<unsigned, 3> last = reader.At(x + kCellWidth - 1, y);
      bool on = true;
      // A cell counts as on only if every shown component is nonzero.
      for (unsigned c = 0; c < reader.Shown(); ++c) on = on && first[c] != 0;
      // A cell must match at its first and last column, and an off cell must be zero in every
      // component, so a partly zero colour pixel is rejected.
      if (first != last || (!on && first != off)) {
        probe.problem = Format(
            "counter cell %u of row %u is neither on nor off: the pixels do not follow the "
            "declared %u x %u x %u",
            cell, y, width, height, bytesPerPixel);
        return probe;
      }
      if (on) {
        // Cell 0 is the lowest bit: cells 0 and 2 on give 5.
        rows[y] |= 1u << cell;
        // The first on cell sets the full-scale value that the bar pixels must match.
        if (!fullKnown) {
          full = first;
          fullKnown = true;
        }
      }
    }
  }
  // The id is stored before the rows are compared, so a mismatch still reports row 0's number.
  probe.id = rows[0];
  if (rows[0] != rows[1]) {
    probe.problem = Format(
        "rows 0 and 1 carry the counters %u and %u: the pixels do not follow the declared "
        "width %u",
        rows[0], rows[1], width);
    return probe;
  }
  // No cell on means frame number 0.
  if (!fullKnown) {
    probe.problem = "frame number 0: the simulator numbers frames from 1";
    return probe;
  }
  probe.decoded = true;
  // The product is taken in 64 bits so id times 8 cannot wrap. For id 100 and width 640: 800 mod
  // 640 = 160, and the bar spans columns 160 to 167.
  const unsigned barStart = static_cast<unsigned>((uint64_t{probe.id} * kBarWidth) % width);
  // The bar is clipped at the right edge: for width 130 and id 16 it starts at 128 and ends at
  // 129.
  const unsigned barLast = std::min(width - 1, barStart + kBarWidth - 1);
  // Both bar edges are checked at row 2, the middle row and the last row.
  for (unsigned y : {2u, height / 2, height - 1}) {
    for (unsigned x : {barStart, barLast}) {
      if (reader.At(x, y) != full) {
        probe.problem = Format(
            "frame %u has no bar at column %u of row %u: the pixels do not follow the declared "
            "%u x %u",
            probe.id, x, y, width, height);
        return probe;
      }
    }
  }
  return probe;
}

void RecordingHost::ReactToPush(PushReaction reaction) {
  std::lock_guard<std::mutex> hold(mutex_);
  // An empty function stores null. Holding the reaction in a shared_ptr lets a callback that
  // copied it keep running it while it is being replaced.
  onPush_ = reaction ? std::make_shared<const PushReaction>(std::move(reaction)) : nullptr;
}

void RecordingHost::ReactToChange(ChangeReaction reaction) {
  std::lock_guard<std::mutex> hold(mutex_);
  onChange_ = reaction ? std::make_shared<const ChangeReaction>(std::move(reaction)) : nullptr;
}

void RecordingHost::ReactToFinish(FinishReaction reaction) {
  std::lock_guard<std::mutex> hold(mutex_);
  onFinish_ = reaction ? std::make_shared<const FinishReaction>(std::move(reaction)) : nullptr;
}

// Returns copies, so a caller can read them while callbacks keep appending.
std::vector<Push> RecordingHost::Pushes(const MM::Device* device) const {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<Push> picked;
  for (const Push& p : pushes_) {
    if (device == nullptr || p.device == device) picked.push_back(p);
  }
  return picked;
}

size_t RecordingHost::PushCount(const MM::Device* device) const {
  std::lock_guard<std::mutex> hold(mutex_);
  if (device == nullptr) return pushes_.size();
  return static_cast<size_t>(std::count_if(pushes_.begin(), pushes_.end(),
                                           [&](const Push& p) { return p.device == device; }));
}

std::vector<Change> RecordingHost::Changes(const MM::Device* device) const {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<Change> picked;
  for (const Change& c : changes_) {
    if (device == nullptr || c.device == device) picked.push_back(c);
  }
  return picked;
}

size_t RecordingHost::FinishCount(const MM::Device* device) const {
  std::lock_guard<std::mutex> hold(mutex_);
  if (device == nullptr) return finishes_.size();
  return static_cast<size_t>(std::count_if(finishes_.begin(), finishes_.end(),
                                           [&](const Finish& f) { return f.device == device; }));
}

// WaitFor holds no lock of the host, so done may call the query methods.
bool RecordingHost::WaitFor(const std::function<bool()>& done, double seconds) const {
  return WaitUntil(done, seconds);
}

int RecordingHost::LogMessage(const MM::Device*, const char*, bool) { return 0; }

int RecordingHost::OnPropertyChanged(const MM::Device* caller, const char* name,
                                     const char* value) {
  Change change;
  change.device = caller;
  // A null name or value is recorded as an empty string.
  change.name = name != nullptr ? name : "";
  change.value = value != nullptr ? value : "";
  change.thread = std::this_thread::get_id();
  std::shared_ptr<const ChangeReaction> reaction;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    changes_.push_back(change);
    reaction = onChange_;
  }
  // The reaction runs without mutex_ held, so it can query the host or call into the device
  // without deadlocking on the non-recursive mutex.
  if (reaction) (*reaction)(change);
  return 0;
}

int RecordingHost::OnExposureChanged(const MM::Device*, double) { return 0; }

int RecordingHost::AcquisitionFinished(const MM::Device* caller, int status) {
  Finish finish{caller, status, std::this_thread::get_id()};
  std::shared_ptr<const FinishReaction> reaction;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    finishes_.push_back(finish);
    reaction = onFinish_;
  }
  if (reaction) (*reaction)(finish);
  return 0;
}

int RecordingHost::PrepareForAcquisition(const MM::Device*) { return 0; }

int RecordingHost::PushImage(const MM::Device* caller, const unsigned char* pixels, unsigned width,
                             unsigned height, unsigned bytesPerPixel, const char*, bool) {
  Push push;
  push.device = caller;
  push.width = width;
  push.height = height;
  push.bytes = bytesPerPixel;
  // The probe reads the pixels during the callback, on the pushing thread and before locking. Only
  // its result is kept, never the pixel buffer.
  push.frame = ProbeFrame(pixels, width, height, bytesPerPixel);
  push.thread = std::this_thread::get_id();
  std::shared_ptr<const PushReaction> reaction;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    pushes_.push_back(push);
    reaction = onPush_;
  }
  if (reaction) (*reaction)(push);
  return 0;
}

int RecordingHost::ClearImageQueue(const MM::Device*) { return 0; }

}  // namespace stress
