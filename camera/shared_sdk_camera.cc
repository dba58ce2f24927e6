/*
 * Keeps the list of devices that use one open SDK camera, and which of them owns the SDK's event
 * context, all under one mutex. Join adds a device only once. Leave removes it and, when it was
 * the owner, passes ownership to the earliest-joined user left. The broadcast methods call the
 * users in the order they joined.
 */
#include "camera/shared_sdk_camera.h"

#include <algorithm>

#include "camera/camera.h"

namespace qv {

void SharedSdkCamera::Join(Camera* camera) {
  MutexLock hold(lock);
  if (std::find(users.begin(), users.end(), camera) == users.end()) users.push_back(camera);
}

bool SharedSdkCamera::Leave(Camera* camera, Camera** heir) {
  MutexLock hold(lock);
  *heir = nullptr;
  users.erase(std::remove(users.begin(), users.end(), camera), users.end());
  if (users.empty()) {
    owner = nullptr;
    return true;
  }
  if (owner == camera) {
    // users.front() is the earliest joined of the users left. For example, with users A, B, C and
    // owner A, A leaving makes B both the owner and the heir.
    owner = users.front();
    *heir = owner;
  }
  return false;
}

void SharedSdkCamera::StreamingStarted(Camera* camera) {
  MutexLock hold(lock);
  owner = camera;
}

std::optional<int32_t> SharedSdkCamera::RunningSequenceSource() {
  MutexLock hold(lock);
  for (Camera* camera : users) {
    if (camera->IsSequenceRunning()) return camera->SequenceTriggerSource();
  }
  return std::nullopt;
}

bool SharedSdkCamera::HasUser(Camera* camera) {
  MutexLock hold(lock);
  return std::find(users.begin(), users.end(), camera) != users.end();
}

void SharedSdkCamera::Broadcast(unsigned event) {
  MutexLock hold(lock);
  for (Camera* camera : users) camera->ReceiveSdkEvent(event);
}

void SharedSdkCamera::StreamRestarted() {
  MutexLock hold(lock);
  for (Camera* camera : users) camera->ReceiveStreamRestart();
}

}  // namespace qv
