/*
 * Keeps the process's table of open SDK cameras, keyed by identifier, each held as a
 * SharedSdkCamera that records its users. Open files a new entry, Join adds a user to an existing
 * one, and Leave drops the entry once SharedSdkCamera::Leave reports its last user gone. Every
 * method takes the table's lock.
 */
#include "camera/open_sdk_cameras.h"

namespace qv {

std::shared_ptr<SharedSdkCamera> OpenSdkCameras::Join(const std::string& id, Camera* camera) {
  MutexLock hold(lock);
  auto found = cameras.find(id);
  if (found == cameras.end()) return nullptr;
  found->second->Join(camera);
  return found->second;
}

std::shared_ptr<SharedSdkCamera> OpenSdkCameras::Open(const std::string& id, SdkCamera* sdk,
                                                      Camera* camera) {
  // The entry gets its first user before the table lock is taken. Assigning by id replaces any
  // earlier entry of that id.
  auto shared = std::make_shared<SharedSdkCamera>(sdk);
  shared->Join(camera);
  MutexLock hold(lock);
  cameras[id] = shared;
  return shared;
}

bool OpenSdkCameras::Leave(const std::shared_ptr<SharedSdkCamera>& shared, Camera* camera,
                           Camera** heir) {
  MutexLock hold(lock);
  if (!shared->Leave(camera, heir)) return false;
  // The entry is found by pointer, not by id, so an entry that has since been replaced under the
  // same id is left alone.
  for (auto entry = cameras.begin(); entry != cameras.end(); ++entry) {
    if (entry->second != shared) continue;
    cameras.erase(entry);
    break;
  }
  return true;
}

void OpenSdkCameras::Broadcast(Camera* context, unsigned event) {
  MutexLock hold(lock);
  for (const auto& [id, shared] : cameras) {
    if (!shared->HasUser(context)) continue;
    shared->Broadcast(event);
    return;
  }
}

void OpenSdkCameras::Clear() {
  MutexLock hold(lock);
  cameras.clear();
}

OpenSdkCameras& OpenSdkCameras::Process() {
  static OpenSdkCameras table;
  return table;
}

}  // namespace qv
