// A camera of a rig (host/core/camera_rig.h) that the host drives through a
// DeviceSession, its frames arriving in a StampedHostCore of its own: what
// mmgr-host and the tests hand to RunRig.
//
// Thread-safety: Feed, Arrival and BufferStats are called from the camera's
// own rig thread; the session and host core outlive the object.
#pragma once

#include <string>

#include "host/core/camera_rig.h"
#include "host/core/device_session.h"
#include "host/core/frame_stamps.h"

namespace qv::host {

class SessionCamera final : public RigCamera {
 public:
  SessionCamera(DeviceSession& deviceSession, StampedHostCore& hostCore)
      : session(deviceSession), core(hostCore), feed(hostCore.images(), *deviceSession.camera()) {}

  std::string Name() const override { return session.name(); }
  int StartSequence(long count, bool stopOnOverflow, std::string* error) override {
    const int code = session.camera()->StartSequence(count, 0.0, stopOnOverflow);
    if (code != 0) *error = session.ErrorText(code);
    return code;
  }
  SequenceFeed& Feed() override { return feed; }
  std::optional<Clock::time_point> Arrival(uint64_t index) override {
    return core.TakeStamp(index);
  }
  ImageBufferStats BufferStats() const override { return core.images().Stats(); }

 private:
  DeviceSession& session;
  StampedHostCore& core;
  CameraFeed feed;
};

}  // namespace qv::host
