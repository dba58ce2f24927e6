#include "host/python/frame_stream.h"

#include <boost/format.hpp>

namespace qv::host::python {

FrameStream::FrameStream(std::shared_ptr<CameraLink> link, long count, double intervalMs)
    : link_(std::move(link)), count_(count) {
  if (count_ <= 0) throw Failure("a sequence needs a frame count of at least 1");
  link_->StartSequence(count_, intervalMs);
}

FrameStream::~FrameStream() { Stop(); }

void FrameStream::Stop() {
  if (!ended_) stopped_ = true;
  link_->StopSequence();  // nothing when the camera is closed already
}

StreamResult FrameStream::Next(ImageFrame* frame, double* seconds,
                               const std::function<bool()>& stopRequested) {
  if (ended_) return StreamResult::Ended;
  for (;;) {
    if (!stopped_ && stopRequested()) {
      Stop();
      return StreamResult::Interrupted;
    }
    switch (link_->NextFrame(frame, seconds, kFramePollSlice)) {
      case PopResult::Frame:
        ++delivered_;
        return StreamResult::Frame;
      case PopResult::Ended:
        ended_ = true;
        link_->StopSequence();  // back to software trigger for snaps
        CheckWhole();
        return StreamResult::Ended;
      case PopResult::TimedOut:
        break;
    }
  }
}

void FrameStream::CheckWhole() const {
  if (stopped_ || delivered_ >= static_cast<uint64_t>(count_)) return;
  if (link_->BufferStats().refused > 0) {
    throw Failure((boost::format("the image buffer was full after %u frames and the camera ended "
                                 "the sequence (open the camera with a larger buffer_mb, or "
                                 "consume the frames faster)") %
                   delivered_)
                      .str());
  }
  throw Failure(
      (boost::format("the sequence ended after %u of %d frames") % delivered_ % count_).str());
}

}  // namespace qv::host::python
