// What the host knows of one delivered frame beyond its pixels and the
// module's own text: its number, its time and the exposure it was taken
// with. Every tool that writes or hands over a frame (mmgr-host snap and
// sequence, the live view's snap and recording, the Python module) stamps it
// here, so a page or a Python frame says the same thing whichever tool made
// it. (frame_stamps.h keeps the arrival times a stamp's time comes from.)
//
// Contract: StampedText keeps the frame's text and adds the stamp's entries
// in the text's own form:
// - a serialised per-image store ("<count>" LF, then tags): the tags are
//   kept byte for byte, the stamp's tags follow them and the count grows;
// - a JSON object (the hosts' own snap descriptions): its members are kept,
//   the stamp's are added;
// - anything else, an empty text included: a JSON object of the stamp, the
//   text kept in it under kFrameTextKey when not empty.
// An unknown time or exposure (NaN) leaves its entry out; so does an empty
// start time.
// Thread-safety: pure functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "host/io/tiff_writer.h"

namespace qv::host {

// The entry names, here and only here.
constexpr const char* kFrameNumberKey = "FrameNumber";  // from 0 since the start
constexpr const char* kElapsedKey = "ElapsedTime-ms";   // since the start
constexpr const char* kExposureKey = "Exposure-ms";     // the frame's exposure
constexpr const char* kStartTimeKey = "StartTime";      // ISO 8601 UTC of the start
constexpr const char* kFrameTextKey = "FrameText";      // a text of no known form

struct FrameStamp {
  uint64_t number = 0;          // the frame's place since the acquisition began, from 0
  double elapsedSeconds = NAN;  // from the start to the frame's arrival
  double exposureMs = NAN;
  std::string startTime;  // when the acquisition began, ISO 8601 UTC; "" = unknown
};

std::string StampedText(const std::string& frameText, const FrameStamp& stamp);

// The page a writer is given for this frame: the stamped text, and the time
// and exposure for the OME-XML plane.
PageInfo StampedPage(const std::string& frameText, const FrameStamp& stamp);

}  // namespace qv::host
