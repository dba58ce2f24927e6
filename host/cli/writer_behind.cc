/*
 * Turns one moment's writer and image-buffer numbers into the figures of a "writer is behind"
 * report, then renders them as a log line or a JSON event. FiguresOf does all the arithmetic.
 * BehindText and BehindJson only format, and both treat an infinite secondsToOverflow as no
 * overflow at these rates.
 */
#include "host/cli/writer_behind.h"

#include <algorithm>
#include <boost/format.hpp>

namespace qv::host::cli {

BehindFigures FiguresOf(const WriterState& writer, const ImageBufferStats& buffer,
                        const ImageBufferLimits& limits, double seconds, double frameBytes) {
  BehindFigures figures;
  figures.writeMBps = writer.mbPerSecond;
  // The camera rate is the average since the start. For example, 500 accepted frames of 2e6 bytes
  // over 10 s give 100 MB/s. With no elapsed time it stays 0 instead of dividing by zero.
  figures.cameraMBps =
      seconds > 0 ? static_cast<double>(buffer.accepted) * frameBytes / 1e6 / seconds : 0.0;
  figures.backlogFrames = writer.backlogFrames + buffer.queuedFrames;
  figures.backlogMB = static_cast<double>(figures.backlogFrames) * frameBytes / 1e6;
  // Room left in the buffer, by whichever limit is nearer.
  double roomMB = INFINITY;
  if (limits.maxBytes > 0) {
    // std::min keeps the unsigned subtraction from wrapping when the buffer holds more than its
    // limit; the room is then 0.
    roomMB = static_cast<double>(limits.maxBytes - std::min(limits.maxBytes, buffer.heldBytes)) / 1e6;
  }
  if (limits.maxFrames > 0) {
    const size_t frames = limits.maxFrames - std::min(limits.maxFrames, buffer.queuedFrames);
    roomMB = std::min(roomMB, static_cast<double>(frames) * frameBytes / 1e6);
  }
  const double gainMBps = figures.cameraMBps - figures.writeMBps;
  // Only a positive net gain and a finite room give an estimate: 40 MB of room at 100 − 60 = 40
  // MB/s is 1 s. Otherwise the figure stays INFINITY.
  if (gainMBps > 0 && std::isfinite(roomMB)) figures.secondsToOverflow = roomMB / gainMBps;
  return figures;
}

std::string BehindText(const BehindFigures& f) {
  const std::string overflow =
      std::isfinite(f.secondsToOverflow)
          ? (boost::format("the image buffer overflows in about %.1f s") % f.secondsToOverflow).str()
          : std::string("at these rates the image buffer does not overflow");
  return (boost::format("the file writer is behind: writing %.1f MB/s, the camera delivers "
                        "%.1f MB/s; backlog %u frames (%.1f MB); %s") %
          f.writeMBps % f.cameraMBps % f.backlogFrames % f.backlogMB % overflow)
      .str();
}

nlohmann::json BehindJson(const BehindFigures& f) {
  return {{"event", "writerBehind"},
          {"writeMBps", f.writeMBps},
          {"cameraMBps", f.cameraMBps},
          {"backlogFrames", f.backlogFrames},
          {"backlogMB", f.backlogMB},
          {"secondsToOverflow",
           std::isfinite(f.secondsToOverflow) ? nlohmann::json(f.secondsToOverflow) : nlohmann::json()}};
}

}  // namespace qv::host::cli
