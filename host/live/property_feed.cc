#include "host/live/property_feed.h"

#include <chrono>
#include <optional>

namespace qv::host::live {
namespace {

constexpr size_t kKeptChanges = 10000;
constexpr auto kFollowPoll = std::chrono::milliseconds(200);

std::string Dump(const nlohmann::json& document) {
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JsonText(const PropertyInfo& info) { return Dump(ToJson(info)); }

}  // namespace

PropertyFeed::PropertyFeed(LiveCamera& liveCamera) : camera(liveCamera), changeLog(kKeptChanges) {}

PropertyFeed::~PropertyFeed() {
  stop = true;
  if (follower.joinable()) follower.join();
}

void PropertyFeed::Start() {
  {
    const std::vector<PropertyInfo> all = camera.DescribeAll();
    MutexLock lock(mu);
    for (const PropertyInfo& info : all) snapshot[info.name] = JsonText(info);
  }
  follower = std::thread([this] { Follow(); });
}

void PropertyFeed::RefreshAll(const std::string& changedBy) {
  MutexLock reading(readMu);
  for (const PropertyInfo& info : camera.DescribeAll()) Publish(info, &changedBy);
}

void PropertyFeed::SetChanging(const std::string& viewer) {
  MutexLock lock(mu);
  changing = viewer;
}

void PropertyFeed::Publish(const PropertyInfo& info, const std::string* changedBy) {
  nlohmann::json entry = ToJson(info);
  std::string by;
  {
    const std::string text = Dump(entry);
    MutexLock lock(mu);
    std::string& known = snapshot[info.name];
    if (known == text) return;
    known = text;
    by = changedBy ? *changedBy : changing;
  }
  // A read-only reading (the frame statistics, the temperature) changes by
  // itself: no viewer's write changed it, even one refreshed after a write.
  entry["changedBy"] = info.readOnly ? std::string() : by;
  HostEvent event;
  event.kind = EventKind::PropertyChanged;
  event.name = info.name;
  event.value = Dump(entry);
  changeLog.Append(std::move(event));
}

void PropertyFeed::PublishRegion(const Region& applied, const std::string& changedBy) {
  HostEvent event;
  event.kind = EventKind::PropertyChanged;
  event.value = Dump({{"x", applied.x},
                      {"y", applied.y},
                      {"width", applied.width},
                      {"height", applied.height},
                      {"changedBy", changedBy}});
  changeLog.Append(std::move(event));
}

void PropertyFeed::Follow() {
  EventLog& events = camera.core().events();
  uint64_t next = events.NextIndex();
  // Reading "Exposure" makes the module announce the exposure again
  // (OnExposureChanged with the value read): following every announcement
  // would read it for ever, a core's worth of work with nobody watching.
  // An announcement of the exposure last followed is not followed again.
  std::optional<double> followedExposure;
  while (!stop) {
    for (const HostEvent& event : events.WaitSince(next, kFollowPoll)) {
      next = event.index + 1;
      std::string name;
      if (event.kind == EventKind::PropertyChanged) name = event.name;
      if (event.kind == EventKind::ExposureChanged) {
        if (followedExposure == event.number) continue;
        followedExposure = event.number;
        name = "Exposure";
      }
      if (name.empty()) continue;
      MutexLock reading(readMu);
      PropertyInfo info;
      if (camera.Describe(name, &info)) Publish(info, nullptr);
    }
  }
}

}  // namespace qv::host::live
