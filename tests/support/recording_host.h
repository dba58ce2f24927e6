// A host core that records everything a device tells it, for every test that
// stands in for the host: log texts, property-change notifications, exposure
// announcements, pushed images (geometry, metadata text, and on request what
// the pixels show), queue clears and finished acquisitions, each with the
// device and the thread it came from. A test may script PushImage's answers
// and react from inside a notification, push or finish, the way a host
// application calls back into the device there. Null texts are recorded as
// empty and counted (NullTexts).
//
// Thread safety: every function may be called from any thread; one mutex
// guards the records, and reactions run with it released.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interface/host_core.h"
#include "interface/mm_device.h"
#include "tests/support/frame_probe.h"

namespace qv::test {

struct LogLine {
  const MM::Device* device = nullptr;
  std::string text;
  bool debugOnly = false;
};

struct Change {
  const MM::Device* device = nullptr;
  std::string name, value;
  std::thread::id thread;
};

struct Push {
  const MM::Device* device = nullptr;
  const unsigned char* pixels = nullptr;
  unsigned width = 0, height = 0, bytes = 0;
  std::string metadata;
  bool process = false;
  FrameProbe frame;  // filled while ProbePushedFrames(true)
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

  // ---- set-up ---------------------------------------------------------------
  // Installs (or, with an empty function, removes) a reaction that runs
  // inside the callback after it was recorded.
  void ReactToPush(PushReaction reaction);
  void ReactToChange(ChangeReaction reaction);
  void ReactToFinish(FinishReaction reaction);
  // The answers of the next PushImage calls, in order; 0 once they are used up.
  void AnswerPushesWith(std::deque<int> answers);
  // Reads every pushed frame with ProbeFrame (the simulator's frames only).
  void ProbePushedFrames(bool probe);
  // Reads every page of every pushed frame and its last byte, so that
  // AddressSanitizer checks the whole array the device hands over.
  void TouchPushedPixels(bool touch);
  // Forgets everything recorded so far (reactions and answers stay).
  void Clear();

  // ---- records; device null means every device -----------------------------
  std::vector<LogLine> Logs() const;
  std::vector<std::string> LogTexts() const;
  std::vector<Change> Changes(const MM::Device* device = nullptr) const;
  // Every notification as "name=value" that starts with prefix, in order.
  std::vector<std::string> ChangeTexts(const std::string& prefix = "") const;
  // The names of every notification, in order.
  std::vector<std::string> ChangedNames() const;
  std::vector<Push> Pushes(const MM::Device* device = nullptr) const;
  size_t PushCount(const MM::Device* device = nullptr) const;
  // The metadata texts of every push, in order.
  std::vector<std::string> PushedMetadata() const;
  std::vector<Finish> Finishes(const MM::Device* device = nullptr) const;
  size_t FinishCount(const MM::Device* device = nullptr) const;
  std::vector<int> FinishStatuses() const;
  int ExposureAnnouncements() const;
  int Clears() const;
  // Texts the device handed over as null (log text, property name or value,
  // metadata); every one is a fault of the device.
  int NullTexts() const;

  // Polls `done` until it holds or `seconds` passed; its last answer.
  bool WaitFor(const std::function<bool()>& done, double seconds) const;
  // Waits (at most 5 s) until `count` notifications start with prefix: the
  // SDK's own events reach the host on the camera's event dispatcher, after
  // the SDK's callback has returned. Answers ChangeTexts(prefix).
  std::vector<std::string> WaitForChanges(const std::string& prefix, size_t count) const;

  // ---- HostCore -------------------------------------------------------------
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
  mutable std::mutex mutex;
  std::vector<LogLine> logs;
  std::vector<Change> changes;
  std::vector<Push> pushes;
  std::vector<Finish> finishes;
  int exposureAnnouncements = 0;
  int clears = 0;
  std::deque<int> pushAnswers;
  int nullTexts = 0;
  bool probeFrames = false;
  bool touchPixels = false;
  unsigned touched = 0;  // keeps the reads of TouchPushedPixels
  std::shared_ptr<const PushReaction> onPush;
  std::shared_ptr<const ChangeReaction> onChange;
  std::shared_ptr<const FinishReaction> onFinish;
};

}  // namespace qv::test
