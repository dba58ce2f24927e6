// What the host knows of one delivered frame beyond its pixels and the
// module's own text: its number (the host's and the camera's), its times
// (the camera's and the host's), the exposure and the geometry it was taken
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
// start time, and unknown geometry. The camera's frame number and time are
// always there: the camera's own where the frame carries them (its stamp,
// host/io/camera_stamp.h), else the host's number and arrival time, and
// kCameraTimeSourceKey says which clock the time is on.
// Thread-safety: pure functions.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "host/io/image_view.h"
#include "host/io/tiff_writer.h"

namespace qv::host {

// The entry names, here and only here.
constexpr const char* kFrameNumberKey = "FrameNumber";  // from 0 since the start
constexpr const char* kElapsedKey = "ElapsedTime-ms";   // since the start
constexpr const char* kExposureKey = "Exposure-ms";     // the frame's exposure
constexpr const char* kStartTimeKey = "StartTime";      // ISO 8601 UTC of the start
constexpr const char* kFrameTextKey = "FrameText";      // a text of no known form
constexpr const char* kCameraFrameKey = "CameraFrameNumber";      // as the camera counted it
constexpr const char* kCameraTimeKey = "CameraTime-ms";           // the camera's time of the frame
constexpr const char* kCameraTimeSourceKey = "CameraTimeSource";  // "camera" or "host"
constexpr const char* kWidthKey = "Width";
constexpr const char* kHeightKey = "Height";
constexpr const char* kBinningKey = "Binning";
constexpr const char* kRegionXKey = "ROI-X";  // the region's offset on the sensor
constexpr const char* kRegionYKey = "ROI-Y";
constexpr const char* kPixelTypeKey = "PixelType";  // "GRAY8", "GRAY16", "RGB32", "RGB64"

// The values of kCameraTimeSourceKey.
constexpr const char* kCameraClock = "camera";  // the exposure's start on the camera's clock
constexpr const char* kHostClock = "host";      // the frame's arrival, since the start

// The geometry a frame was taken with.
struct FrameGeometry {
  unsigned width = 0;
  unsigned height = 0;
  unsigned binning = 1;
  unsigned regionX = 0;
  unsigned regionY = 0;
  unsigned bytesPerPixel = 1;
};

// The pixel type's name for 1, 2, 4 or 8 bytes per pixel.
const char* PixelTypeName(unsigned bytesPerPixel);

struct FrameStamp {
  uint64_t number = 0;          // the frame's place since the acquisition began, from 0
  double elapsedSeconds = NAN;  // from the start to the frame's arrival
  double exposureMs = NAN;
  std::string startTime;  // when the acquisition began, ISO 8601 UTC; "" = unknown
  std::optional<uint64_t> cameraNumber;  // the camera's own count; nothing: `number` stands
  double cameraTimeMs = NAN;             // the exposure's start on the camera's clock; NaN: unknown
  std::optional<FrameGeometry> geometry;
};

// The camera's number and time from the stamp the frame carries in its own
// pixels; `stamp` is left as it is for a frame without one.
void ReadCameraFacts(const ImageView& image, FrameStamp* stamp);

// The geometry of `image`, taken with this binning and region offset.
FrameGeometry GeometryOf(const ImageView& image, unsigned binning, unsigned regionX,
                         unsigned regionY);

std::string StampedText(const std::string& frameText, const FrameStamp& stamp);

// The page a writer is given for this frame: the stamped text, and the time
// and exposure for the OME-XML plane.
PageInfo StampedPage(const std::string& frameText, const FrameStamp& stamp);

}  // namespace qv::host
