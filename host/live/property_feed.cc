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

PropertyFeed::PropertyFeed(LiveCamera& camera) : camera_(camera), changes_(kKeptChanges) {}

PropertyFeed::~PropertyFeed() {
  stop_ = true;
  if (follower_.joinable()) follower_.join();
}

void PropertyFeed::Start() {
  {
    const std::vector<PropertyInfo> all = camera_.DescribeAll();
    MutexLock lock(mu_);
    for (const PropertyInfo& info : all) snapshot_[info.name] = JsonText(info);
  }
  follower_ = std::thread([this] { Follow(); });
}

void PropertyFeed::RefreshAll() {
  for (const PropertyInfo& info : camera_.DescribeAll()) Publish(info);
}

void PropertyFeed::Publish(const PropertyInfo& info) {
  std::string text = JsonText(info);
  {
    MutexLock lock(mu_);
    std::string& known = snapshot_[info.name];
    if (known == text) return;
    known = text;
  }
  HostEvent event;
  event.kind = EventKind::PropertyChanged;
  event.name = info.name;
  event.value = std::move(text);
  changes_.Append(std::move(event));
}

void PropertyFeed::Follow() {
  EventLog& events = camera_.core().events();
  uint64_t next = events.NextIndex();
  while (!stop_) {
    for (const HostEvent& event : events.WaitSince(next, kFollowPoll)) {
      next = event.index + 1;
      std::string name;
      if (event.kind == EventKind::PropertyChanged) name = event.name;
      if (event.kind == EventKind::ExposureChanged) name = "Exposure";
      PropertyInfo info;
      if (!name.empty() && camera_.Describe(name, &info)) Publish(info);
    }
  }
}

}  // namespace qv::host::live
