// The view a viewer asks for with a frame, read from the frame request's
// query (all optional):
//
//   view=X,Y,W,H   the part of the frame, in frame pixels (default: all)
//   size=W,H       the size it is shown at, in screen pixels (default: 1:1)
//   min=N max=N    display mapping in camera units (default: the full scale)
//   gamma=G        0.1 ... 5 (default 1)
//   auto=1         min and max from the pixels shown
//
// Contract: false with the reason, in words for the viewer, for a malformed
// or out-of-range field; nothing else is refused (a part off the frame is
// clipped when rendered).
// Thread-safety: pure function.
#pragma once

#include <string>

#include "host/live/view_render.h"

namespace httplib {
struct Request;
}

namespace qv::host::live {

constexpr double kMinGamma = 0.1;
constexpr double kMaxGamma = 5.0;

bool ParseViewQuery(const httplib::Request& req, ViewRequest* request, std::string* error);

}  // namespace qv::host::live
