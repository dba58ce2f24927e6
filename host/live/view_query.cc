/*
 * Reads the optional view, size, min, max, gamma and auto query fields into a ViewRequest,
 * stopping at the first bad field with a reason for the viewer. A field that is absent leaves the
 * request as the caller passed it, so the defaults are the caller's ViewRequest.
 */
#include "host/live/view_query.h"

#include <httplib.h>

#include <boost/format.hpp>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace qv::host::live {
namespace {

constexpr unsigned kMaxSide = 1u << 20;  // far beyond any sensor, far below overflow

bool ParseNumber(const std::string& text, unsigned* value) {
  // Seven digits at most, so strtoul cannot overflow; the result is then bounded by kMaxSide.
  // "2000000" parses but is refused.
  if (text.empty() || text.size() > 7 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *value = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
  return *value <= kMaxSide;
}

// "a,b,..." with exactly `count` unsigned numbers.
bool ParseList(const std::string& text, size_t count, std::vector<unsigned>* values) {
  std::stringstream in(text);
  std::string item;
  values->clear();
  while (std::getline(in, item, ',')) {
    unsigned value = 0;
    if (!ParseNumber(item, &value)) return false;
    values->push_back(value);
  }
  // getline drops a final empty item, so "1,2," would pass as two values without the last check.
  // The size test comes first, so an empty text, which yields no items, never reaches back().
  return values->size() == count && text.back() != ',';
}

bool Refuse(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

}  // namespace

bool ParseViewQuery(const httplib::Request& req, ViewRequest* request, std::string* error) {
  std::vector<unsigned> values;
  if (req.has_param("view")) {
    // The list parsed, so values holds four entries when the zero checks run.
    if (!ParseList(req.get_param_value("view"), 4, &values) || values[2] == 0 || values[3] == 0) {
      return Refuse(error, "\"view\" must be X,Y,W,H in frame pixels (W and H above 0)");
    }
    request->source = {values[0], values[1], values[2], values[3]};
  }
  if (req.has_param("size")) {
    if (!ParseList(req.get_param_value("size"), 2, &values) || values[0] == 0 || values[1] == 0) {
      return Refuse(error, "\"size\" must be W,H in screen pixels (above 0)");
    }
    request->outWidth = values[0];
    request->outHeight = values[1];
  }
  for (const auto& [name, field] :
       {std::pair{"min", &request->levels.min}, std::pair{"max", &request->levels.max}}) {
    if (req.has_param(name) && !ParseNumber(req.get_param_value(name), field)) {
      return Refuse(error, (boost::format("\"%s\" must be a value in camera units") % name).str());
    }
  }
  if (req.has_param("gamma")) {
    const std::string text = req.get_param_value("gamma");
    char* end = nullptr;
    const double gamma = std::strtod(text.c_str(), &end);
    // strtod must consume the whole text, and the negated range test also rejects NaN. Both "0.05"
    // and "2x" are refused.
    if (text.empty() || *end != '\0' || !(gamma >= kMinGamma && gamma <= kMaxGamma)) {
      return Refuse(
          error, (boost::format("\"gamma\" must be a number from %g to %g") % kMinGamma % kMaxGamma)
                     .str());
    }
    request->levels.gamma = gamma;
  }
  if (req.has_param("auto")) {
    const std::string text = req.get_param_value("auto");
    if (text != "0" && text != "1") return Refuse(error, "\"auto\" must be 0 or 1");
    // Only the exact texts "0" and "1" are accepted.
    request->levels.autoContrast = text == "1";
  }
  return true;
}

}  // namespace qv::host::live
