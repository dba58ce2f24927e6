// What a sequence run came to, and the texts that explain a shortfall: how
// many frames the image buffer refused or dropped, and why (the consumer —
// statistics and the file — against the rate the camera delivered).
//
// Thread-safety: pure functions over a finished run's numbers.
#pragma once

#include <cstdint>
#include <string>

namespace qv::host::cli {

struct SequenceOutcome {
  long requested = 0;
  uint64_t frames = 0;    // taken from the buffer and recorded
  uint64_t accepted = 0;  // frames the buffer took
  uint64_t refused = 0;   // PushImage answers of 22
  uint64_t dropped = 0;   // frames emptied from a full buffer (--overflow clear)
  bool interrupted = false;
  bool writing = false;      // --out was given
  double seconds = 0.0;      // from the start of the sequence to its end
  double bytes = 0.0;        // pixel bytes recorded
  double busySeconds = 0.0;  // time the consumer spent on frames

  double BusyShare() const { return seconds > 0 ? busySeconds / seconds : 0.0; }
};

// Why frames were lost: the consumer's rate against the camera's.
std::string BottleneckText(const SequenceOutcome& outcome);

// "dropped: N frames (...)" for frames lost with --overflow clear; "" when none.
std::string LossText(const SequenceOutcome& outcome);

// The error of a run that delivered fewer frames than asked (not after
// Ctrl-C); "" when it delivered them all.
std::string ShortfallText(const SequenceOutcome& outcome);

}  // namespace qv::host::cli
