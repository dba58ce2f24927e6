// Frames the camera produced and nobody received, found from what the host
// can see rather than guessed: the camera's own frame count in each frame
// (host/io/camera_stamp.h), the image buffer's order and refusals, and the
// camera's total of frames produced ("FrameStat"). Every tool that consumes
// a sequence (mmgr-host, the Python module, the live view's recorder) counts
// its gaps here, so a loss has the same cause and text whichever tool saw it.
//
// The causes:
// - camera dropped: the camera's count skips more numbers than the host
//   refused or dropped (the camera or the module lost them before the host);
// - host buffer full: the image buffer refused a frame, or emptied a full
//   queue (--overflow clear);
// - writer too slow: the same, while the file writer was the bottleneck
//   (BufferLossCause says when).
//
// Contract: Receive() is called for every frame handed over, in delivery
// order, and answers the gaps found just before it; Finish() once at the
// end, for the frames lost after the last one received. Each lost frame is
// counted once, under one cause.
// Thread-safety: none; the one consumer thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace MM {
class Device;
}

namespace qv::host {

enum class GapCause { CameraDropped, HostBufferFull, WriterTooSlow };
constexpr size_t kGapCauses = 3;

// "camera dropped", "host buffer full", "writer too slow".
const char* GapCauseText(GapCause cause);
// The JSON key of a cause's count: "cameraDropped", "hostBufferFull", "writerTooSlow".
const char* GapCauseKey(GapCause cause);

// Why the host buffer lost a frame: the file writer, when its queue had
// filled up (the consumer then waited on it while the buffer filled); the
// buffer otherwise.
GapCause BufferLossCause(bool writerFellBehind);

// One run of consecutive lost frames.
struct FrameGap {
  uint64_t afterFrame = 0;  // frames received before it
  uint64_t frames = 0;
  GapCause cause = GapCause::CameraDropped;
};

// "3 frames lost after frame 41 (camera dropped)"
std::string GapText(const FrameGap& gap);

// What the host knows of one frame it received.
struct FrameArrival {
  uint64_t index = 0;                    // ImageFrame::index: the image buffer's push order
  uint64_t refusedBefore = 0;            // ImageFrame::refusedBefore: lost to refusals before it
  std::optional<uint64_t> cameraNumber;  // the camera's own count, when the frame carries it
};

// What the run came to at its end.
struct RunTotals {
  uint64_t accepted = 0;  // frames the image buffer took
  uint64_t refused = 0;   // frames lost to refused pushes (ImageBufferStats::refusedLost)
  // Frames the camera produced during the run (the difference of its
  // "FrameStat" totals); nothing when unknown.
  std::optional<uint64_t> produced;
  // Frames asked for; 0 when the run had no fixed length or was stopped. A
  // camera loss the counts in the frames did not show is counted only up to
  // the frames asked for and not accounted for: a camera makes a frame or
  // two beyond the last one asked for, which nobody wanted.
  uint64_t requested = 0;
};

class FrameGaps {
 public:
  // `bufferCause`: the cause a buffer loss found now is counted under.
  std::vector<FrameGap> Receive(const FrameArrival& frame, GapCause bufferCause);
  // Receives the first frame of a recording that joins a running stream:
  // what was lost before it is none of the recording's.
  void ReceiveFirst(const FrameArrival& frame);
  std::vector<FrameGap> Finish(const RunTotals& totals, GapCause bufferCause);

  uint64_t count(GapCause cause) const { return counts[static_cast<size_t>(cause)]; }
  uint64_t total() const;
  uint64_t received() const { return receivedCount; }

 private:
  void Note(uint64_t frames, GapCause cause, std::vector<FrameGap>* found);

  std::array<uint64_t, kGapCauses> counts{};
  uint64_t receivedCount = 0;
  uint64_t nextIndex = 0;  // the index the next frame has when none was lost
  uint64_t refusedSeen = 0;
  std::optional<uint64_t> lastCameraNumber;
  uint64_t cameraDropsSeen = 0;  // from the counts in the frames
};

// "gaps: 5 frames lost (camera dropped 2, host buffer full 3)"; "" when none.
std::string GapSummaryText(const FrameGaps& gaps);

// The camera property whose text counts the frames the camera produced.
constexpr const char* kFrameStatProperty = "FrameStat";

// The total of frames produced in a "FrameStat" text ("25.0; 300" or "300");
// nothing for a text of another form.
std::optional<uint64_t> ProducedTotal(const std::string& frameStat);
// The device's total now; nothing when it has no such property.
std::optional<uint64_t> ReadProducedTotal(MM::Device& device);
// Frames produced between two totals; nothing when either is unknown.
std::optional<uint64_t> ProducedBetween(std::optional<uint64_t> before,
                                        std::optional<uint64_t> after);

}  // namespace qv::host
