// What every Camera using one open SDK camera shares: the SDK camera has one
// stream, one frame geometry and one trigger mode, whichever device changes
// them.
//
// `lock` is the cameras' frameLock: it serialises every pull, stream restart
// and frame-buffer refit of all the devices on the SDK camera, so a restart
// through one device can never overlap another device's pull. `geometry`
// counts the restarts; a device whose frame buffer was fitted at an older
// count refits before its next pull, so no device pulls a frame of the new
// geometry into a buffer fitted to the old one.
//
// StreamLock is the annotated handle each Camera holds; it is pointed at the
// shared stream when the Camera opens or joins the SDK camera, while no other
// thread of that Camera runs.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "base/thread_annotations.h"

namespace qv {

struct SharedStream {
  std::recursive_mutex lock;
  uint64_t geometry = 0;  // under lock: stream restarts so far
  // Under lock: stream starts so far, the hand-over of the event context to
  // another user included. A stop drops the SDK's pending triggers and ready
  // frames, so a snap that triggered in an earlier start triggers again.
  uint64_t starts = 0;
};

class CAPABILITY("mutex") StreamLock {
 public:
  StreamLock() : stream(std::make_shared<SharedStream>()) {}
  void Lock() ACQUIRE() { stream->lock.lock(); }
  void Unlock() RELEASE() { stream->lock.unlock(); }
  // Only while no thread holds or waits for the lock.
  void ShareWith(std::shared_ptr<SharedStream> shared) { stream = std::move(shared); }
  SharedStream& Stream() { return *stream; }

 private:
  std::shared_ptr<SharedStream> stream;
};

}  // namespace qv
