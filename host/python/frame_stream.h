// The consumer side of one finite sequence: starts it, hands out the frames
// in delivery order as the camera pushes them, and stops the camera when it
// is stopped, has ended or is destroyed.
//
// Contract: Next() waits for the next frame in slices, asking `stopRequested`
// between slices; when that answers true the camera is stopped and Next
// answers Interrupted (later calls hand out what was queued, then Ended).
// At the end, a sequence that delivered fewer frames than asked for without
// being stopped throws Failure naming the cause (a full image buffer, or the
// camera ending it early), so a loss never looks like success.
// Thread-safety: one consumer thread; Stop() may come from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "host/python/camera_link.h"

namespace qv::host::python {

enum class StreamResult { Frame, Ended, Interrupted };

class FrameStream {
 public:
  // Starts the sequence; throws Failure when the camera refuses it.
  FrameStream(std::shared_ptr<CameraLink> camera, long frames, double intervalMs);
  ~FrameStream();
  FrameStream(const FrameStream&) = delete;
  FrameStream& operator=(const FrameStream&) = delete;

  // *seconds: from the start of the sequence to the frame's arrival (NaN
  // when unknown).
  StreamResult Next(ImageFrame* frame, double* seconds, const std::function<bool()>& stopRequested);
  // Stops the camera's sequence; frames already queued can still be taken.
  void Stop();

  long requested() const { return count; }
  uint64_t delivered() const { return deliveredCount; }
  bool stopped() const { return stoppedEarly; }

 private:
  void CheckWhole() const;

  const std::shared_ptr<CameraLink> link;
  const long count;
  uint64_t deliveredCount = 0;
  std::atomic<bool> stoppedEarly{false};  // stopped before its end by Stop()
  bool ended = false;
};

// How long one wait for a frame lasts before the stop request is asked again.
constexpr std::chrono::milliseconds kFramePollSlice{100};

}  // namespace qv::host::python
