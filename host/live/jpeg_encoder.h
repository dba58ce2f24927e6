// Turns a camera frame into a JPEG for the browser, with libturbojpeg.
//
// Grey frames become grey JPEGs, colour frames (B, G, R, A components)
// colour JPEGs; 16-bit components are brought to 8 bits by their bit depth
// (a 12-bit value v shows as v >> 4), so full scale stays full scale. The
// display controls of the page (contrast, gamma) work on this image.
// Thread-safety: none; one encoder per thread (the view cache holds one
// under its lock).
#pragma once

#include <string>
#include <vector>

#include "host/core/image_buffer.h"

namespace qv::host::live {

class JpegEncoder {
 public:
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  bool Encode(const ImageFrame& frame, unsigned bitDepth, std::string* jpeg, std::string* error);

 private:
  const unsigned char* ToEightBit(const ImageFrame& frame, unsigned bitDepth);

  void* handle;                        // tjhandle
  std::vector<unsigned char> scratch;  // 8-bit copy of a 16-bit frame, reused
};

}  // namespace qv::host::live
