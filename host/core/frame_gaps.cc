/*
 * Counts lost frames by cause as frames arrive. FrameGaps keeps the next expected buffer index,
 * the refused count seen, the last camera frame number and the received count. ReceiveFirst only
 * seeds this state. Receive compares each later frame against it, reports new gaps and updates it.
 * Finish settles what remains from the run's totals. The produced-total helpers read a camera's
 * own frame count from a property text.
 */
#include "host/core/frame_gaps.h"

#include <algorithm>
#include <boost/format.hpp>
#include <cctype>
#include <cstdlib>

#include "interface/mm_device.h"

namespace qv::host {
namespace {

struct CauseNames {
  const char* text;
  const char* key;
};
// Indexed by GapCause's value, so the entries must follow the enum's order.
constexpr std::array<CauseNames, kGapCauses> kCauseNames{{
    {"camera dropped", "cameraDropped"},
    {"host buffer full", "hostBufferFull"},
    {"writer too slow", "writerTooSlow"},
}};

// The unsigned difference is clamped at zero, so a count that went back yields no gap instead of
// wrapping.
uint64_t Excess(uint64_t more, uint64_t less) { return more > less ? more - less : 0; }

}  // namespace

const char* GapCauseText(GapCause cause) { return kCauseNames[static_cast<size_t>(cause)].text; }
const char* GapCauseKey(GapCause cause) { return kCauseNames[static_cast<size_t>(cause)].key; }

GapCause BufferLossCause(bool writerFellBehind) {
  return writerFellBehind ? GapCause::WriterTooSlow : GapCause::HostBufferFull;
}

std::string GapText(const FrameGap& gap) {
  return (boost::format("%u %s lost after frame %u (%s)") % gap.frames %
          (gap.frames == 1 ? "frame" : "frames") % gap.afterFrame % GapCauseText(gap.cause))
      .str();
}

// Zero-frame gaps are dropped. Each gap is placed after the frames received so far, since
// receivedCount is bumped only after the notes.
void FrameGaps::Note(uint64_t frames, GapCause cause, std::vector<FrameGap>* found) {
  if (frames == 0) return;
  counts[static_cast<size_t>(cause)] += frames;
  found->push_back({receivedCount, frames, cause});
}

uint64_t FrameGaps::total() const {
  uint64_t sum = 0;
  for (const uint64_t n : counts) sum += n;
  return sum;
}

std::vector<FrameGap> FrameGaps::Receive(const FrameArrival& frame, GapCause bufferCause) {
  std::vector<FrameGap> found;
  // Accepted by the buffer, then emptied from it before anyone took them.
  const uint64_t emptied = Excess(frame.index, nextIndex);
  const uint64_t refused = Excess(frame.refusedBefore, refusedSeen);
  Note(emptied + refused, bufferCause, &found);
  // The camera's count skips the frames the buffer lost too; only the rest
  // never reached the host. A count or index that goes back (a restarted
  // acquisition) starts afresh.
  if (frame.cameraNumber && lastCameraNumber && *frame.cameraNumber > *lastCameraNumber) {
    const uint64_t skipped = *frame.cameraNumber - *lastCameraNumber - 1;
    // Number gaps already explained by buffer losses are not counted again: 5 skipped with 3
    // emptied gives 2 camera drops.
    const uint64_t dropped = Excess(skipped, emptied + refused);
    cameraDropsSeen += dropped;
    Note(dropped, GapCause::CameraDropped, &found);
  }
  lastCameraNumber = frame.cameraNumber;
  nextIndex = frame.index + 1;
  refusedSeen = frame.refusedBefore;  // a new acquisition counts from 0 again
  ++receivedCount;
  return found;
}

// Only sets the baseline and reports nothing, since no earlier frame exists to compare against.
void FrameGaps::ReceiveFirst(const FrameArrival& frame) {
  lastCameraNumber = frame.cameraNumber;
  nextIndex = frame.index + 1;
  refusedSeen = frame.refusedBefore;
  ++receivedCount;
}

std::vector<FrameGap> FrameGaps::Finish(const RunTotals& totals, GapCause bufferCause) {
  std::vector<FrameGap> found;
  const uint64_t bufferLost =
      Excess(totals.accepted, nextIndex) + Excess(totals.refused, refusedSeen);
  Note(bufferLost, bufferCause, &found);
  if (totals.produced) {
    // Produced, never pushed, and not yet seen as a skip in the counts.
    const uint64_t unpushed = Excess(*totals.produced, totals.accepted + totals.refused);
    // Produced but unpushed frames, less the camera drops already noted, are capped by what is
    // still missing of the request. With 100 requested, 90 received and 4 noted, at most 6 are
    // added.
    const uint64_t unexplained = Excess(unpushed, cameraDropsSeen);
    const uint64_t stillMissing = Excess(totals.requested, receivedCount + total());
    Note(std::min(unexplained, stillMissing), GapCause::CameraDropped, &found);
  }
  return found;
}

std::optional<uint64_t> ProducedTotal(const std::string& frameStat) {
  // The total is the text after the last "; ", or the whole text when there is none: "x; 42" gives
  // 42. Anything but digits gives nothing.
  const size_t separator = frameStat.rfind("; ");
  const std::string total =
      separator == std::string::npos ? frameStat : frameStat.substr(separator + 2);
  if (total.empty() ||
      !std::all_of(total.begin(), total.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  return std::strtoull(total.c_str(), nullptr, 10);
}

std::optional<uint64_t> ReadProducedTotal(MM::Device& device) {
  if (!device.PropertyExists(kFrameStatProperty)) return std::nullopt;
  char text[HostStringLimit] = {};
  if (device.ReadProperty(kFrameStatProperty, text) != 0) return std::nullopt;
  text[HostStringLimit - 1] = '\0';
  return ProducedTotal(text);
}

std::optional<uint64_t> ProducedBetween(std::optional<uint64_t> before,
                                        std::optional<uint64_t> after) {
  // A missing reading, or a count that went back, gives no difference instead of a wrapped one.
  if (!before || !after || *after < *before) return std::nullopt;
  return *after - *before;
}

std::string GapSummaryText(const FrameGaps& gaps) {
  // A run with no losses gets an empty summary.
  if (gaps.total() == 0) return "";
  std::string causes;
  for (size_t i = 0; i < kGapCauses; ++i) {
    const auto cause = static_cast<GapCause>(i);
    if (gaps.count(cause) == 0) continue;
    if (!causes.empty()) causes += ", ";
    causes += (boost::format("%s %u") % GapCauseText(cause) % gaps.count(cause)).str();
  }
  return (boost::format("gaps: %u %s lost (%s)") % gaps.total() %
          (gaps.total() == 1 ? "frame" : "frames") % causes)
      .str();
}

}  // namespace qv::host
