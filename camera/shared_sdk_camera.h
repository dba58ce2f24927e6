// One open SDK camera and everything the devices using it share: the SDK
// camera itself, its stream (one geometry, one trigger mode, one lock for
// every pull and restart: SharedStream), its users in the order they joined,
// and the user whose StartStreaming is in force (the event owner).
//
// Made by OpenSdkCameras when the first device opens the SDK camera; a
// device that opens the same camera joins it. The event owner is the SDK's
// event context, so the context is always one of the users; when the owner
// leaves while others remain it hands the events over to one of them. It
// closes nothing itself: the last user to leave closes the SDK camera
// (OpenSdkCameras::Leave).
//
// Thread safety: users and owner are guarded by `lock`. Join and Leave run on
// the threads that initialise and shut devices down, StreamingStarted on a
// restarting thread, Broadcast on the SDK's event thread; Broadcast and
// StreamRestarted call, under the lock, only Camera::ReceiveSdkEvent and
// Camera::ReceiveStreamRestart, which take no lock that is ever held while
// this one is taken.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/mutex.h"
#include "camera/shared_stream.h"
#include "interface/sdk_camera.h"

namespace qv {

class Camera;

class SharedSdkCamera {
 public:
  explicit SharedSdkCamera(SdkCamera* sdk) : sdk(sdk) {}
  SharedSdkCamera(const SharedSdkCamera&) = delete;
  SharedSdkCamera& operator=(const SharedSdkCamera&) = delete;

  SdkCamera* Sdk() const { return sdk; }
  // The stream state, kept alive by `self` (this object's owner), for a
  // user's frameLock (StreamLock::ShareWith).
  static std::shared_ptr<SharedStream> StreamOf(const std::shared_ptr<SharedSdkCamera>& self) {
    return std::shared_ptr<SharedStream>(self, &self->stream);
  }

  // camera now uses the SDK camera (no effect when it already does).
  void Join(Camera* camera);
  // camera lets go. When it was the event owner and another user remains,
  // that user is the owner now and is returned in *heir (the caller restarts
  // the stream for it); otherwise *heir is null. True when no user remains.
  bool Leave(Camera* camera, Camera** heir);
  // camera has started the stream with itself as the event context.
  void StreamingStarted(Camera* camera);
  // The trigger source of a sequence that some user runs (the first found),
  // as Camera::ApplyTriggerMode reads it; nothing while none runs. A shared
  // SDK camera has one trigger mode: a restart or a stop made through one
  // user must not take a running sequence's mode from another.
  std::optional<int32_t> RunningSequenceSource();
  bool HasUser(Camera* camera);
  // Hands an SDK event to every user.
  void Broadcast(unsigned event);
  // The stream was stopped and started again: wakes the snaps waiting on
  // every user (Camera::ReceiveStreamRestart).
  void StreamRestarted();

 private:
  SdkCamera* const sdk;
  SharedStream stream;
  Mutex lock;
  std::vector<Camera*> users GUARDED_BY(lock);  // in the order they joined
  Camera* owner GUARDED_BY(lock) = nullptr;     // the user whose stream start is in force
};

}  // namespace qv
