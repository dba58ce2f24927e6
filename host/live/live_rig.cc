#include "host/live/live_rig.h"

namespace qv::host::live {
namespace {

// The camera's model as its read-only property says; "" when it has none.
std::string ModelOf(LiveCamera& camera) {
  PropertyInfo info;
  if (!camera.Describe(kModelProperty, &info) || !info.readable) return "";
  return info.value;
}

}  // namespace

std::unique_ptr<LiveRig> LiveRig::Open(const LiveOptions& options, ToolError* error) {
  std::unique_ptr<LiveRig> rig(new LiveRig());
  const std::vector<std::string> devices =
      options.devices.empty() ? std::vector<std::string>{options.device} : options.devices;
  for (const std::string& device : devices) {
    if (!rig->OpenOne(options, device, devices.size() > 1, error)) return nullptr;
  }
  return rig;
}

LiveRig::~LiveRig() {
  // The newest first, each feed before its camera (Member's field order).
  while (!members.empty()) members.pop_back();
}

bool LiveRig::OpenOne(const LiveOptions& options, const std::string& device, bool named,
                      ToolError* error) {
  LiveOptions one = options;
  one.device = device;
  one.devices = {device};
  Member member;
  member.camera = LiveCamera::Open(one, error);
  if (member.camera == nullptr) {
    // Which of several cameras failed; the reason names no camera itself.
    if (named) error->message = "camera \"" + device + "\": " + error->message;
    return false;
  }
  member.model = ModelOf(*member.camera);
  member.feed = std::make_unique<PropertyFeed>(*member.camera);
  std::string why;
  if (!member.camera->Start(&why)) {
    *error = {kExitFailure, named ? "camera \"" + device + "\": " + why : why};
    return false;
  }
  member.feed->Start();
  members.push_back(std::move(member));
  return true;
}

std::string LiveRig::Names() const {
  std::string names;
  for (const Member& member : members) {
    if (!names.empty()) names += ", ";
    names += member.camera->deviceName();
  }
  return names;
}

void LiveRig::StopSequences() {
  for (Member& member : members) member.camera->StopSequence();
}

}  // namespace qv::host::live
