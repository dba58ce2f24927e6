// The consumer side of one finite sequence: starts it, hands out the frames
// in delivery order as the camera pushes them, and stops the camera when it
// is stopped, has ended or is destroyed.
//
// Contract: every frame comes with its stamp (cli::FrameStamp): its delivery
// number, its arrival since the start, the exposure read when the sequence
// started and the start's time. Next() waits for the next frame in slices, asking `stopRequested`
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

#include "host/cli/frame_stamp.h"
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

  // *stamp: the frame's; its time NaN when unknown.
  StreamResult Next(ImageFrame* frame, cli::FrameStamp* stamp,
                    const std::function<bool()>& stopRequested);
  // Stops the camera's sequence; frames already queued can still be taken.
  void Stop();

  long requested() const { return count; }
  uint64_t delivered() const { return deliveredCount; }
  bool stopped() const { return stoppedEarly; }

 private:
  void CheckWhole() const;

  const std::shared_ptr<CameraLink> link;
  const long count;
  cli::FrameStamp start;  // what every frame's stamp shares
  uint64_t deliveredCount = 0;
  std::atomic<bool> stoppedEarly{false};  // stopped before its end by Stop()
  bool ended = false;
};

// How long one wait for a frame lasts before the stop request is asked again.
constexpr std::chrono::milliseconds kFramePollSlice{100};

}  // namespace qv::host::python
