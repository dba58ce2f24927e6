#include "host/python/frame_stream.h"

#include <boost/format.hpp>

#include "host/cli/camera_description.h"

namespace qv::host::python {

FrameStream::FrameStream(std::shared_ptr<CameraLink> camera, long frames, double intervalMs)
    : link(std::move(camera)), count(frames) {
  if (count <= 0) throw Failure("a sequence needs a frame count of at least 1");
  start.exposureMs = link->Exposure();
  start.startTime = cli::UtcNow();
  link->StartSequence(count, intervalMs);
}

FrameStream::~FrameStream() { Stop(); }

void FrameStream::Stop() {
  if (!ended) stoppedEarly = true;
  link->StopSequence();  // nothing when the camera is closed already
}

StreamResult FrameStream::Next(ImageFrame* frame, cli::FrameStamp* stamp,
                               const std::function<bool()>& stopRequested) {
  if (ended) return StreamResult::Ended;
  for (;;) {
    if (!stoppedEarly && stopRequested()) {
      Stop();
      return StreamResult::Interrupted;
    }
    *stamp = start;
    switch (link->NextFrame(frame, &stamp->elapsedSeconds, kFramePollSlice)) {
      case PopResult::Frame:
        stamp->number = frame->index;
        ++deliveredCount;
        return StreamResult::Frame;
      case PopResult::Ended:
        ended = true;
        link->StopSequence();  // back to software trigger for snaps
        CheckWhole();
        return StreamResult::Ended;
      case PopResult::TimedOut:
        break;
    }
  }
}

void FrameStream::CheckWhole() const {
  if (stoppedEarly || deliveredCount >= static_cast<uint64_t>(count)) return;
  if (link->BufferStats().refused > 0) {
    throw Failure((boost::format("the image buffer was full after %u frames and the camera ended "
                                 "the sequence (open the camera with a larger buffer_mb, or "
                                 "consume the frames faster)") %
                   deliveredCount)
                      .str());
  }
  throw Failure(
      (boost::format("the sequence ended after %u of %d frames") % deliveredCount % count).str());
}

}  // namespace qv::host::python
