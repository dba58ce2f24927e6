// A host core for the stress tests: it records every pushed image (its
// declared geometry and what the pixels show: the simulator's frame number,
// and whether the picture agrees with the declared geometry), every
// property-change notification and every AcquisitionFinished, with the
// thread each came on, and lets a test react from inside any of them, the
// way a host application may call back into the device there.
//
// The simulated SDK paints the frame number into the top two rows (32 cells
// of 4 columns, lowest bit first, a cell full scale for 1) and a full-scale
// bar 8 columns wide over all rows at column (8 x number) mod width. Read
// with the declared width, height and bytes per pixel, a frame whose pixels
// were made for another geometry shows different numbers in its two counter
// rows, or no bar where its number puts it.
//
// Thread safety: every function may be called from any thread; reactions run
// with no lock of the host held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interface/host_core.h"
#include "interface/mm_device.h"

namespace stress {

struct FrameProbe {
  bool decoded = false;  // the counter could be read (at least 128 x 3 pixels)
  uint32_t id = 0;       // the simulator's frame number
  std::string problem;   // empty when the pixels agree with the declared geometry
};

// Reads a frame as the host got it. Colour frames are 4 components (blue,
// green, red, alpha) of 1 or 2 bytes, mono frames 1 component.
FrameProbe ProbeFrame(const unsigned char* pixels, unsigned width, unsigned height,
                      unsigned bytesPerPixel);

struct Push {
  const MM::Device* device = nullptr;
  unsigned width = 0, height = 0, bytes = 0;
  FrameProbe frame;
  std::thread::id thread;
};

struct Change {
  const MM::Device* device = nullptr;
  std::string name, value;
  std::thread::id thread;
};

struct Finish {
  const MM::Device* device = nullptr;
  int status = 0;
  std::thread::id thread;
};

class RecordingHost : public HostCore {
 public:
  using PushReaction = std::function<void(const Push&)>;
  using ChangeReaction = std::function<void(const Change&)>;
  using FinishReaction = std::function<void(const Finish&)>;

  // Installs (or, with an empty function, removes) a reaction that runs
  // inside the callback after it was recorded.
  void ReactToPush(PushReaction reaction);
  void ReactToChange(ChangeReaction reaction);
  void ReactToFinish(FinishReaction reaction);

  // Records so far; device null means every device.
  std::vector<Push> Pushes(const MM::Device* device = nullptr) const;
  size_t PushCount(const MM::Device* device = nullptr) const;
  std::vector<Change> Changes(const MM::Device* device = nullptr) const;
  size_t FinishCount(const MM::Device* device = nullptr) const;
  // Waits (scaled limit) until `done` holds over the records; its last answer.
  bool WaitFor(const std::function<bool()>& done, double seconds) const;

  // ---- HostCore -----------------------------------------------------------
  int LogMessage(const MM::Device* caller, const char* text, bool debugOnly) override;
  int OnPropertyChanged(const MM::Device* caller, const char* name, const char* value) override;
  int OnExposureChanged(const MM::Device* caller, double exposureMs) override;
  int AcquisitionFinished(const MM::Device* caller, int status) override;
  int PrepareForAcquisition(const MM::Device* caller) override;
  int PushImage(const MM::Device* caller, const unsigned char* pixels, unsigned width,
                unsigned height, unsigned bytesPerPixel, const char* metadata,
                bool process) override;
  int ClearImageQueue(const MM::Device* caller) override;

 private:
  mutable std::mutex mutex_;
  std::vector<Push> pushes_;
  std::vector<Change> changes_;
  std::vector<Finish> finishes_;
  std::shared_ptr<const PushReaction> onPush_;
  std::shared_ptr<const ChangeReaction> onChange_;
  std::shared_ptr<const FinishReaction> onFinish_;
};

}  // namespace stress
