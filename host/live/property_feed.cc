#include "host/live/property_feed.h"

#include <chrono>

namespace qv::host::live {
namespace {

constexpr size_t kKeptChanges = 10000;
constexpr auto kFollowPoll = std::chrono::milliseconds(200);

std::string JsonText(const PropertyInfo& info) {
  return ToJson(info).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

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

void PropertyFeed::RefreshAll() {
  for (const PropertyInfo& info : camera.DescribeAll()) Publish(info);
}

void PropertyFeed::Publish(const PropertyInfo& info) {
  std::string text = JsonText(info);
  {
    MutexLock lock(mu);
    std::string& known = snapshot[info.name];
    if (known == text) return;
    known = text;
  }
  HostEvent event;
  event.kind = EventKind::PropertyChanged;
  event.name = info.name;
  event.value = std::move(text);
  changeLog.Append(std::move(event));
}

void PropertyFeed::Follow() {
  EventLog& events = camera.core().events();
  uint64_t next = events.NextIndex();
  while (!stop) {
    for (const HostEvent& event : events.WaitSince(next, kFollowPoll)) {
      next = event.index + 1;
      std::string name;
      if (event.kind == EventKind::PropertyChanged) name = event.name;
      if (event.kind == EventKind::ExposureChanged) name = "Exposure";
      PropertyInfo info;
      if (!name.empty() && camera.Describe(name, &info)) Publish(info);
    }
  }
}

}  // namespace qv::host::live
