// Turns a rendered view (8-bit grey or BGRX pixels, view_render.h) into a
// JPEG for the browser, with libturbojpeg.
// Thread-safety: none; one encoder per thread (the view cache holds one
// under its lock).
#pragma once

#include <string>

#include "host/live/view_render.h"

namespace qv::host::live {

class JpegEncoder {
 public:
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  bool Encode(const RenderedView& view, std::string* jpeg, std::string* error);

 private:
  void* handle;  // tjhandle
};

}  // namespace qv::host::live
