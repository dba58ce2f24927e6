/*
 * Builds the output path of one camera when several record at once. It inserts '-' and the camera
 * name before the format extension, with each character other than letters, digits, '-', '_' and
 * '.' turned into '_'. A name with no known extension gets the suffix at its end.
 */
#include "host/io/camera_file_name.h"

#include <cctype>

namespace qv::host {
namespace {

// The extensions that choose a format, longest first.
constexpr const char* kExtensions[] = {".ome.tiff", ".ome.zarr", ".ome.tif", ".tiff", ".tif"};

// Only the text side is lowered, so `end` must already be lowercase. This makes "RUN.OME.TIF"
// match ".ome.tif".
bool EndsWithIgnoringCase(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    const auto a = static_cast<unsigned char>(text[text.size() - end.size() + i]);
    if (std::tolower(a) != static_cast<unsigned char>(end[i])) return false;
  }
  return true;
}

std::string FileWord(const std::string& camera) {
  std::string word;
  for (const char c : camera) {
    const bool kept = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
                      c == '.';
    word += kept ? c : '_';
  }
  return word;
}

}  // namespace

std::string CameraFileName(const std::string& out, const std::string& camera) {
  size_t stem = out.size();
  // The first match wins, so ".ome.tif" is tried before ".tif". The original case is kept:
  // "run.OME.TIF" and camera "A B" give "run-A_B.OME.TIF".
  for (const char* extension : kExtensions) {
    if (EndsWithIgnoringCase(out, extension)) {
      stem = out.size() - std::char_traits<char>::length(extension);
      break;
    }
  }
  return out.substr(0, stem) + "-" + FileWord(camera) + out.substr(stem);
}

}  // namespace qv::host
