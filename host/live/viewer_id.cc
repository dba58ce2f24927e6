/*
 * Turns a request's viewer header into an id that is either 1 to kMaxViewerIdLength letters,
 * digits and '-', or empty.
 */
#include "host/live/viewer_id.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

namespace qv::host::live {

std::string ViewerIdFrom(const std::string& header) {
  const bool acceptable =
      !header.empty() && header.size() <= kMaxViewerIdLength &&
      std::all_of(header.begin(), header.end(), [](char c) {
        // The cast keeps negative char values out of isalnum.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
      });
  return acceptable ? header : "";
}

std::string ViewerOf(const httplib::Request& req) {
  return ViewerIdFrom(req.get_header_value(kViewerHeader));
}

}  // namespace qv::host::live
