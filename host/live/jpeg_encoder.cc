/*
 * Compresses a rendered view into a JPEG with libturbojpeg through one compressor handle, made on
 * construction and freed on destruction. Encode checks the handle and the pixel buffer's size,
 * then compresses grey views as greyscale JPEGs and BGRX views with 4:2:0 chroma subsampling at a
 * fixed quality.
 */
#include "host/live/jpeg_encoder.h"

#include <turbojpeg.h>

namespace qv::host::live {
namespace {

// Good enough to judge focus and exposure, small enough for many frames a
// second over the loopback.
constexpr int kJpegQuality = 85;
constexpr unsigned kColourBytes = 4;  // BGRX

}  // namespace

// tjInitCompress gives null on failure; Encode then answers with an error instead of touching the
// handle.
JpegEncoder::JpegEncoder() : handle(tjInitCompress()) {}

JpegEncoder::~JpegEncoder() {
  if (handle != nullptr) tjDestroy(static_cast<tjhandle>(handle));
}

bool JpegEncoder::Encode(const RenderedView& view, std::string* jpeg, std::string* error) {
  if (handle == nullptr) {
    *error = "the JPEG encoder could not be set up";
    return false;
  }
  const unsigned bytes = view.colour ? kColourBytes : 1;
  // The buffer must hold at least width * height * bytes, e.g. 640 x 480 in colour needs 1,228,800
  // bytes; a longer buffer passes.
  if (view.width == 0 || view.height == 0 ||
      view.pixels.size() < size_t{view.width} * view.height * bytes) {
    *error = "empty or short frame";
    return false;
  }
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const int result =
      tjCompress2(static_cast<tjhandle>(handle), view.pixels.data(), static_cast<int>(view.width),
                  static_cast<int>(view.width * bytes), static_cast<int>(view.height),
                  view.colour ? TJPF_BGRX : TJPF_GRAY, &out, &size,
                  view.colour ? TJSAMP_420 : TJSAMP_GRAY, kJpegQuality, TJFLAG_FASTDCT);
  if (result != 0) {
    *error = tjGetErrorStr2(static_cast<tjhandle>(handle));
    tjFree(out);
    return false;
  }
  // Copied out so the library's buffer can be freed at once.
  jpeg->assign(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  return true;
}

}  // namespace qv::host::live
