// A camera link's sequence as a frame source's feed (host/core/frame_source.h):
// its image buffer's Pop, whether its sequence runs, and its stop, each
// under the link's lock.
// Thread-safety: as CameraLink's operations; the link outlives the feed.
#pragma once

#include "host/core/frame_source.h"
#include "host/python/camera_link.h"

namespace qv::host::python {

class LinkFeed final : public SequenceFeed {
 public:
  explicit LinkFeed(CameraLink& camera) : link(camera) {}
  PopResult Pop(ImageFrame* frame, std::chrono::milliseconds timeout) override {
    return link.PopFrame(frame, timeout);
  }
  bool SequenceRunning() override { return link.IsSequenceRunning(); }
  void StopSequence() override { link.StopSequence(); }

 private:
  CameraLink& link;
};

}  // namespace qv::host::python
