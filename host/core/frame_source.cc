#include "host/core/frame_source.h"

namespace qv::host {

SourceStep FrameSource::Next(ImageFrame* out, const std::function<bool()>& stopRequested) {
  while (!ended) {
    if (!stopped && stopRequested && stopRequested()) {
      feed.StopSequence();  // what the camera had pushed stays queued
      stopped = true;
      return SourceStep::Interrupted;
    }
    const PopResult popped = feed.Pop(out, draining ? std::chrono::milliseconds(0) : slice);
    if (popped == PopResult::Frame) return SourceStep::Frame;
    if (popped == PopResult::Ended || draining) {
      ended = true;
    } else if (!feed.SequenceRunning()) {
      // Ended without AcquisitionFinished: what is queued comes without waiting.
      draining = true;
    }
  }
  return SourceStep::Ended;
}

bool FrameSource::Run(FrameSink& sink, const std::function<bool()>& stopRequested,
                      std::string* error) {
  for (;;) {
    switch (Next(&frame, stopRequested)) {
      case SourceStep::Frame:
        if (!sink.Take(frame, error)) {
          feed.StopSequence();
          ended = true;
          return false;
        }
        break;
      case SourceStep::Interrupted:
        break;  // the camera is stopped; what it had pushed still comes
      case SourceStep::Ended:
        return true;
    }
  }
}

}  // namespace qv::host
