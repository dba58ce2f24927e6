// What a frame says about itself in its own pixels (the stamp the simulated
// cameras paint, interface/frame_stamp_layout.h): the camera's frame count
// and, when the camera stamps times, the trigger pulse that started the
// frame and the start of its exposure on the camera's clock.
//
// Contract: ReadCameraStamp answers nothing for an image that carries no
// stamp (too narrow, too short, or rows 0 and 1 not made of uniform
// two-level cells, as a picture from a real camera is not): a reader never
// takes picture content for a count. The timed fields are set only when the
// whole timed stamp is there.
// Thread-safety: pure function.
#pragma once

#include <cstdint>
#include <optional>

#include "host/io/image_view.h"

namespace qv::host {

struct CameraStamp {
  uint32_t frameNumber = 0;     // the camera's own count since its stream started
  bool timed = false;           // the three fields below were read
  uint32_t pulseNumber = 0;     // the trigger pulse that started the frame; 0: none (free-running)
  int64_t pulseTimeUs = 0;      // that pulse's time on the rig's clock
  int64_t exposureStartUs = 0;  // the exposure's start on the camera's own clock
};

std::optional<CameraStamp> ReadCameraStamp(const ImageView& image);

}  // namespace qv::host
