/*
 * Keeps one process-wide registry, keyed by SDK camera, of the Camera objects that use it, the
 * stream state they share and the camera that holds the SDK events. Join adds a user and hands
 * back the shared stream. StreamingStarted records the owner. Leave removes a user: the last user
 * takes the entry with it, and when the owner leaves while others remain, the earliest of them
 * becomes the owner. Broadcast, StreamRestarted and RunningSequenceSource look up users under the
 * same lock, so no user is removed while they run.
 */
#include "camera/event_owner.h"

#include <algorithm>
#include <map>
#include <vector>

#include "base/mutex.h"
#include "camera/camera.h"
#include "camera/shared_stream.h"

namespace qv {

namespace {

struct Users {
  std::vector<Camera*> cameras;  // in the order they joined
  std::shared_ptr<SharedStream> stream = std::make_shared<SharedStream>();
  Camera* owner = nullptr;  // the current event context
};

struct Registry {
  Mutex lock;
  std::map<SdkCamera*, Users> bySdk GUARDED_BY(lock);
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

namespace event_owner {

std::shared_ptr<SharedStream> Join(SdkCamera* sdkCamera, Camera* camera) {
  Registry& registry = TheRegistry();
  MutexLock hold(registry.lock);
  // operator[] creates the entry, with a fresh SharedStream, for the first user. A camera that
  // joins twice is listed only once.
  Users& users = registry.bySdk[sdkCamera];
  if (std::find(users.cameras.begin(), users.cameras.end(), camera) == users.cameras.end()) {
    users.cameras.push_back(camera);
  }
  return users.stream;
}

void StreamingStarted(SdkCamera* sdkCamera, Camera* camera) {
  Registry& registry = TheRegistry();
  MutexLock hold(registry.lock);
  // operator[] also creates an entry, with an empty user list, for an SDK camera nobody has
  // joined.
  registry.bySdk[sdkCamera].owner = camera;
}

Camera* Leave(SdkCamera* sdkCamera, Camera* camera) {
  Registry& registry = TheRegistry();
  MutexLock hold(registry.lock);
  auto found = registry.bySdk.find(sdkCamera);
  if (found == registry.bySdk.end()) return nullptr;
  Users& users = found->second;
  users.cameras.erase(std::remove(users.cameras.begin(), users.cameras.end(), camera),
                      users.cameras.end());
  if (users.cameras.empty()) {
    registry.bySdk.erase(found);
    return nullptr;
  }
  if (users.owner != camera) return nullptr;
  // The new owner is the earliest-joined user still present. For example, with users A, B, C and
  // owner A, A leaving returns B.
  users.owner = users.cameras.front();
  return users.owner;
}

std::optional<int32_t> RunningSequenceSource(SdkCamera* sdkCamera) {
  Registry& registry = TheRegistry();
  MutexLock hold(registry.lock);
  auto found = registry.bySdk.find(sdkCamera);
  if (found == registry.bySdk.end()) return std::nullopt;
  for (Camera* camera : found->second.cameras) {
    // The search stops at the first running sequence in join order, so only that camera's source
    // is returned.
    if (camera->IsSequenceRunning()) return camera->SequenceTriggerSource();
  }
  return std::nullopt;
}

void Broadcast(Camera* context, unsigned event) {
  Registry& registry = TheRegistry();
  MutexLock hold(registry.lock);
  for (auto& [sdkCamera, users] : registry.bySdk) {
    // Only the first entry that lists context is served. The return below ends the search after
    // its users have received the event.
    if (std::find(users.cameras.begin(), users.cameras.end(), context) == users.cameras.end()) {
      continue;
    }
    for (Camera* camera : users.cameras) camera->ReceiveSdkEvent(event);
    return;
  }
}

void StreamRestarted(SdkCamera* sdkCamera) {
  Registry& registry = TheRegistry();
  MutexLock hold(registry.lock);
  auto found = registry.bySdk.find(sdkCamera);
  if (found == registry.bySdk.end()) return;
  for (Camera* camera : found->second.cameras) camera->ReceiveStreamRestart();
}

}  // namespace event_owner

}  // namespace qv
