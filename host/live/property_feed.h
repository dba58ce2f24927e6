// The property changes the viewers are told about through server-sent
// events: what the module reports on its own (OnPropertyChanged from the
// status monitor and the handlers, OnExposureChanged), and what a viewer's
// write changed, including side effects on other properties and limits.
//
// Contract: every published entry is a whole property (ToJson) whose
// description differs from the last one published for it, with
// "changedBy": the viewer whose change the server was answering when it
// saw the difference ("" for changes the module reported on its own); the
// first Refresh of all properties only fills the snapshot. While a viewer's
// change runs (ChangeBy), what the module reports on its own thread is that
// viewer's too: the module may report a change before the write returns.
// An entry with an
// empty name is a region change: {"x", "y", "width", "height", "changedBy"}. Readers follow
// `changes()` by index (EventLog::WaitSince), each with its own position.
// The follower thread runs from Start until destruction.
// Thread-safety: any thread.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "host/core/event_log.h"
#include "host/live/live_camera.h"

namespace qv::host::live {

class PropertyFeed {
 public:
  explicit PropertyFeed(LiveCamera& camera);
  ~PropertyFeed();
  PropertyFeed(const PropertyFeed&) = delete;
  PropertyFeed& operator=(const PropertyFeed&) = delete;

  // Fills the snapshot and starts following the module's notifications.
  void Start();
  // Runs `change` (a write to the camera, returning its ChangeResult) as the
  // viewer `changedBy`'s, then re-reads every property and publishes those
  // that changed, also after a refusal (a handler may have changed
  // something). One viewer's change at a time.
  template <typename Change>
  ChangeResult ChangeBy(const std::string& changedBy, Change&& change)
      EXCLUDES(changeMu, readMu, mu) {
    MutexLock one(changeMu);
    SetChanging(changedBy);
    const ChangeResult result = change();
    RefreshAll(changedBy);
    SetChanging("");
    return result;
  }
  // Publishes the region a viewer's change left applied.
  void PublishRegion(const Region& applied, const std::string& changedBy);

  // Entries: kind PropertyChanged, name, value = the property's JSON text.
  EventLog& changes() { return changeLog; }

 private:
  void Follow();
  void RefreshAll(const std::string& changedBy) EXCLUDES(readMu, mu);
  void SetChanging(const std::string& viewer) EXCLUDES(mu);
  // `changedBy` null: the viewer whose change runs now, if any.
  void Publish(const PropertyInfo& info, const std::string* changedBy) REQUIRES(readMu)
      EXCLUDES(mu);

  LiveCamera& camera;
  EventLog changeLog;
  Mutex changeMu;  // held through a viewer's change; taken before readMu
  // Held from reading a property to publishing it, so that a reading taken
  // before a change can never be published after a newer one. Taken before mu.
  Mutex readMu;
  Mutex mu;
  std::map<std::string, std::string> snapshot GUARDED_BY(mu);  // name -> JSON text
  std::string changing GUARDED_BY(mu);  // the viewer whose change runs, or ""
  std::atomic<bool> stop{false};
  std::thread follower;
};

}  // namespace qv::host::live
