/*
 * Turns SDK values into property texts (decimal, full-precision real, flag or list entry) and
 * reads options so that a failed read keeps its pre-set.
 */
#include "camera/controls/reading.h"

#include <cstdio>

#include "framework/value_text.h"

namespace qv::controls {

std::string NumberText(long value) { return value_text::FormatLong(value); }

std::string RealText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string FlagText(const Texts& list, long value) {
  if (list.empty()) return "";
  // A one-entry list shows its only entry even for a non-zero value.
  return list[value != 0 && list.size() > 1 ? 1 : 0];
}

Reading EntryText(const Texts& list, long position, Gap gap) {
  const long size = static_cast<long>(list.size());
  if (position >= 0 && position < size) return list[static_cast<size_t>(position)];
  if (gap == Gap::Keep) return std::nullopt;
  if (list.empty()) return std::string();
  // Example with Fill: position -1 in a three-entry list shows the first entry, and position 5
  // shows the last.
  return position < 0 ? list.front() : list.back();
}

OptionRead ReadOption(SdkCamera& sdkCamera, unsigned option, int preset) {
  int value = preset;
  const int32_t status = sdkCamera.GetOption(option, &value);
  return {status, value};
}

}  // namespace qv::controls
