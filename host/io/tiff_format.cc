/*
 * Classifies paths by their file-name endings, ignoring case, to choose a TIFF layout or the
 * OME-Zarr writer.
 */
#include "host/io/tiff_format.h"

#include <cctype>

namespace qv::host {
namespace {

// `tail` in lower case; the name's case does not matter.
bool EndsWith(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    const char c = text[text.size() - tail.size() + i];
    // The tail must be given in lower case, since only the path's characters are lowered; the cast
    // to unsigned char keeps tolower defined for bytes above 127.
    if (std::tolower(static_cast<unsigned char>(c)) != tail[i]) return false;
  }
  return true;
}

}  // namespace

TiffFormat FormatForName(const std::string& path) {
  // Example: scan.OME.TIF is OME-TIFF, while scan.tif and scan.ome.tf are plain.
  return EndsWith(path, ".ome.tif") || EndsWith(path, ".ome.tiff") ? TiffFormat::Ome
                                                                   : TiffFormat::Plain;
}

bool IsTiffName(const std::string& path) {
  return EndsWith(path, ".tif") || EndsWith(path, ".tiff");
}

bool IsZarrName(const std::string& path) {
  const std::string suffix = ".ome.zarr";
  return path.size() > suffix.size() && EndsWith(path, suffix);
}

}  // namespace qv::host
