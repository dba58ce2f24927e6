// The open SDK cameras, keyed by the camera identifier of their enumeration
// record: a device that opens a camera another device already has open joins
// that one (SharedSdkCamera) instead of opening it twice.
//
// One table for the process (Process()): an SDK camera can be open only once
// in a process, and the SDK's event callback, which is given nothing but the
// context camera, has to find the users of that camera here without
// following a pointer to a camera that may be gone.
//
// Thread safety: the table is guarded by its own mutex, taken before a
// camera's own lock (Join, Leave), never while that one is held.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/mutex.h"
#include "camera/shared_sdk_camera.h"

namespace qv {

class OpenSdkCameras {
 public:
  // camera joins the SDK camera filed under id; null (nothing joined) when
  // none is open under that id.
  std::shared_ptr<SharedSdkCamera> Join(const std::string& id, Camera* camera);
  // Files the SDK camera camera has just opened under id (replacing an
  // earlier entry of that id), camera its first user.
  std::shared_ptr<SharedSdkCamera> Open(const std::string& id, SdkCamera* sdk, Camera* camera);
  // camera lets go of shared (see SharedSdkCamera::Leave for *heir). True
  // when camera was its last user: the entry is gone and the caller must
  // Close() the SDK camera.
  bool Leave(const std::shared_ptr<SharedSdkCamera>& shared, Camera* camera, Camera** heir);
  // Hands an event whose SDK context is `context` to every user of the SDK
  // camera context uses; nothing when it uses none any more.
  void Broadcast(Camera* context, unsigned event);
  // Forgets every entry, closing nothing.
  void Clear();

  static OpenSdkCameras& Process();

 private:
  Mutex lock;
  std::map<std::string, std::shared_ptr<SharedSdkCamera>> cameras GUARDED_BY(lock);
};

}  // namespace qv
