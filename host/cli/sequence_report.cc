/*
 * Turns a finished sequence's counts into explanations of lost frames. BottleneckText compares the
 * consumer's throughput while busy with the rate the camera offered. LossText embeds that
 * comparison when frames were dropped, and ShortfallText embeds it when the buffer refused frames.
 */
#include "host/cli/sequence_report.h"

#include <boost/format.hpp>

#include "host/core/frame_gaps.h"

namespace qv::host::cli {

std::string BottleneckText(const SequenceOutcome& o) {
  const double frameBytes = o.frames > 0 ? o.bytes / o.frames : 0.0;
  // The delivered rate counts accepted and refused frames at the average recorded frame size; for
  // example, 1000 accepted plus 200 refused frames of 2 MB over 10 s gives 240 MB/s.
  const double delivered =
      o.seconds > 0 ? (o.accepted + o.refused) * frameBytes / 1e6 / o.seconds : 0.0;
  const double consumed = o.busySeconds > 0 ? o.bytes / 1e6 / o.busySeconds : 0.0;
  const char* consumer = o.writing ? "writing the file" : "the frame statistics";
  // At or above kSaturatedShare, the consumer's own rate is reported as the limit; below it, the
  // text blames bursts the buffer could not hold.
  if (o.BusyShare() >= kSaturatedShare) {
    return (boost::format("%s kept up with %.1f MB/s, the camera delivered %.1f MB/s") % consumer %
            consumed % delivered)
        .str();
  }
  return (boost::format("%s was busy %.0f%% of the time (%.1f MB/s while busy); the camera "
                        "delivered %.1f MB/s in bursts the buffer could not hold") %
          consumer % (100 * o.BusyShare()) % consumed % delivered)
      .str();
}

std::string LossText(const SequenceOutcome& o) {
  if (o.dropped == 0) return "";
  return (boost::format("dropped: %u frames (image buffer full, %u refused pushes: %s)") %
          o.dropped % o.refused % BottleneckText(o))
      .str();
}

std::string ShortfallText(const SequenceOutcome& o) {
  // There is no shortfall after an interrupt, or when recorded plus dropped frames reach the
  // request; for example, 90 recorded plus 10 dropped of 100 requested is complete.
  if (o.interrupted || o.frames + o.dropped >= static_cast<uint64_t>(o.requested)) return "";
  if (o.refused > 0) {
    return (boost::format("the image buffer was full after %u frames, %u %s refused and "
                          "the sequence ended: %s (raise --buffer-mb / --buffer-frames, or use "
                          "--overflow clear)") %
            o.frames % o.refused % (o.refused == 1 ? "frame was" : "frames were") %
            BottleneckText(o))
        .str();
  }
  return (boost::format("the sequence ended after %u of %d frames") % o.frames % o.requested).str();
}

}  // namespace qv::host::cli
