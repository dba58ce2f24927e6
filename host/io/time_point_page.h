// A rig time-lapse's capture (host/core/rig_time_lapse.h) as a page: its
// stamp numbers it by its time point and times it by the time point's real
// start, so every camera's page of one time point says the same number and
// time. mmgr-host and the Python module write (and the Python module hands
// out) a time-lapse capture through these, so a file says the same thing
// whichever tool wrote it.
// Thread-safety: TimePointStamp is a pure function; a TimePointFileSink is
// used by one thread at a time, like its writer.
#pragma once

#include <string>

#include "host/core/rig_time_lapse.h"
#include "host/io/frame_file_writer.h"
#include "host/io/frame_stamp.h"

namespace qv::host {

// `startTime`: when the run began, ISO 8601 UTC (UtcNow()).
FrameStamp TimePointStamp(const TimePointCapture& capture, const std::string& startTime);

// Writes each capture into `writer` as its next page.
class TimePointFileSink final : public TimePointSink {
 public:
  TimePointFileSink(FrameFileWriter* writer, std::string startTime);
  bool Take(TimePointCapture& capture, std::string* error) override;

 private:
  FrameFileWriter* const writer;
  const std::string startTime;
};

}  // namespace qv::host
