// The consumer side of one finite sequence: starts it, hands out the frames
// in delivery order as the camera pushes them, and stops the camera when it
// is stopped, has ended or is destroyed.
//
// Contract: every frame comes with its stamp (FrameStamp): its delivery
// number, its arrival since the start, the exposure read when the sequence
// started, the start's time, the camera's own number and time where the
// frame carries them, and the geometry. Frames lost on the way are counted
// by cause (host/core/frame_gaps.h); TakeGaps() hands out the gaps found
// since it was last called, the ones after the last frame included once the
// stream has ended. Next() waits for the next frame as every
// host tool does (host/core/frame_source.h), asking `stopRequested` between
// waits; when that answers true the camera is stopped and Next
// answers Interrupted (later calls hand out what was queued, then Ended).
// At the end, a sequence that delivered fewer frames than asked for without
// being stopped throws Failure naming the cause (a full image buffer, or the
// camera ending it early), so a loss never looks like success.
//
// An interval above 0 makes it a time-lapse, paced by the host as mmgr-host
// paces one (host/core/time_lapse.h): Next() waits for the next time point and
// snaps there; the frame's seconds are when its capture began, its index the
// time point, its metadata the capture's JSON text. Late time points are
// listed in late().
// Thread-safety: one consumer thread; Stop() may come from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/core/frame_gaps.h"
#include "host/core/frame_source.h"
#include "host/core/time_lapse.h"
#include "host/io/frame_stamp.h"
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
  StreamResult Next(ImageFrame* frame, FrameStamp* stamp,
                    const std::function<bool()>& stopRequested);
  // Stops the camera's sequence; frames already queued can still be taken.
  void Stop();

  long requested() const { return count; }
  uint64_t delivered() const { return deliveredCount; }
  bool stopped() const { return stoppedEarly; }
  // The time points that were late; empty for the camera's own sequence.
  std::vector<LateTimePoint> late() const;
  // The gaps found since the last call, in order.
  std::vector<FrameGap> TakeGaps();
  const FrameGaps& gaps() const { return frameGaps; }
  // The cause a frame the image buffer lost is counted under; by default the
  // buffer's. A caller that writes every frame says when it was the writer.
  void SetBufferLossCause(std::function<GapCause()> cause) { bufferCause = std::move(cause); }

 private:
  StreamResult NextOfCamera(ImageFrame* frame, FrameStamp* stamp,
                            const std::function<bool()>& stopRequested);
  StreamResult NextTimePoint(ImageFrame* frame, FrameStamp* stamp,
                             const std::function<bool()>& stopRequested);
  void CheckWhole() const;
  void Describe(const ImageFrame& frame, FrameStamp* stamp) const;
  void NoteGaps(std::vector<FrameGap> found);
  void FinishGaps();

  const std::shared_ptr<CameraLink> link;
  const long count;
  FrameStamp start;  // what every frame's stamp shares
  unsigned binning = 1;
  Region region;  // the sequence's; a time-lapse's captures keep it too
  std::optional<uint64_t> producedBefore;
  FrameGaps frameGaps;
  std::vector<FrameGap> newGaps;
  std::function<GapCause()> bufferCause = [] { return GapCause::HostBufferFull; };
  uint64_t deliveredCount = 0;
  std::atomic<bool> stoppedEarly{false};  // stopped before its end by Stop()
  bool ended = false;
  std::unique_ptr<TimeLapse> pacing;  // null: the camera's own sequence
  // The camera's own sequence: its frames as the link delivers them.
  std::unique_ptr<SequenceFeed> feed;
  std::unique_ptr<FrameSource> source;
};

}  // namespace qv::host::python
